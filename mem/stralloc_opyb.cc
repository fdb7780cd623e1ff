#include "error/error.h"
#include "mem/copy_impl.h"
#include "mem/stralloc.h"

#include <climits>
#include <cstring>

int stralloc_copyb(stralloc *sa, const char *b, unsigned int n) {
  if (n == UINT_MAX) { // no room would be left for the Z
    errno = error_nomem;
    return 0;
  }
  // The bytes may be the string's own: growth keeps the whole old area, so
  // their offset still finds them, and they may overlap the target.
  bool own = velmo::mem::within(sa, b);
  std::size_t offset = own ? static_cast<std::size_t>(b - sa->data) : 0;
  if (!stralloc_ready(sa, n + 1)) return 0;
  if (own) b = sa->data + offset;
  if (n) std::memmove(sa->data, b, n);
  sa->length = n;
  sa->data[n] = 'Z';
  return 1;
}
