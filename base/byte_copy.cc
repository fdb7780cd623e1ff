#include "base/byte.h"

#include <cstring>

// Ascending copy: correct for overlap when the destination lies below the source.
void byte_copy(char *to, unsigned int n, const char *from) {
  if (n == 0) return;
  if (to <= from || to >= from + n) {
    std::memmove(to, from, n);
    return;
  }
  // Destination above an overlapping source: an ascending copy smears the
  // source forwards, and callers of the ascending copy may rely on that.
  for (unsigned int i = 0; i < n; ++i) to[i] = from[i];
}
