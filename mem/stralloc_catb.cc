#include "error/error.h"
#include "mem/copy_impl.h"
#include "mem/stralloc.h"

#include <climits>
#include <cstdint>
#include <cstring>

int stralloc_catb(stralloc *sa, const char *b, unsigned int n) {
  if (!sa->data) return stralloc_copyb(sa, b, n);
  // Common case first: the bytes and the Z fit in the present area. Bytes
  // of the string itself lie below data + length, clear of the target.
  if (std::uint64_t{sa->length} + n < sa->capacity) {
    velmo::mem::copy(sa->data + sa->length, b, n);
    sa->length += n;
    sa->data[sa->length] = 'Z';
    return 1;
  }
  if (n == UINT_MAX) {
    errno = error_nomem;
    return 0;
  }
  // Growth moves the area: bytes taken from it are found again by offset.
  bool own = velmo::mem::within(sa, b);
  std::size_t offset = own ? static_cast<std::size_t>(b - sa->data) : 0;
  if (!stralloc_readyplus(sa, n + 1)) return 0;
  if (own) b = sa->data + offset;
  if (n) std::memmove(sa->data + sa->length, b, n);
  sa->length += n;
  sa->data[sa->length] = 'Z';
  return 1;
}
