#include "error/error.h"
#include "mem/copy_impl.h"
#include "mem/stralloc.h"

#include <climits>
#include <cstdint>
#include <cstring>

int stralloc_catb(stralloc *sa, const char *b, unsigned int n) {
  if (!sa->data) return stralloc_copyb(sa, b, n);
  // Common case first: the bytes and the Z fit in the present area.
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
  if (!stralloc_readyplus(sa, n + 1)) return 0;
  if (n) std::memcpy(sa->data + sa->length, b, n);
  sa->length += n;
  sa->data[sa->length] = 'Z';
  return 1;
}
