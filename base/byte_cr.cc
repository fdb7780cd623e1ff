#include "base/byte.h"

#include <cstring>

// Descending copy: correct for overlap when the destination lies above the source.
void byte_copyr(char *to, unsigned int n, const char *from) {
  if (n == 0) return;
  if (to >= from || to + n <= from) {
    std::memmove(to, from, n);
    return;
  }
  for (unsigned int i = n; i > 0; --i) to[i - 1] = from[i - 1];
}
