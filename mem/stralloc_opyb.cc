#include "error/error.h"
#include "mem/stralloc.h"

#include <climits>
#include <cstring>

int stralloc_copyb(stralloc *sa, const char *b, unsigned int n) {
  if (n == UINT_MAX) { // no room would be left for the Z
    errno = error_nomem;
    return 0;
  }
  if (!stralloc_ready(sa, n + 1)) return 0;
  if (n) std::memcpy(sa->data, b, n);
  sa->length = n;
  sa->data[n] = 'Z';
  return 1;
}
