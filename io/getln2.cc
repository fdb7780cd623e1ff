#include "base/byte.h"
#include "io/getln.h"

int getln2(substdio *ss, stralloc *sa, char **piece, unsigned int *len, int sep) {
  if (!stralloc_ready(sa, 0)) return -1;
  sa->length = 0;
  for (;;) {
    int n = substdio_feed(ss);
    if (n < 0) return -1;
    if (n == 0) {
      *len = 0;
      return 0;
    }
    char *x = substdio_peek(ss);
    unsigned int i = byte_chr(x, static_cast<unsigned int>(n), sep);
    if (i < static_cast<unsigned int>(n)) {
      *len = i + 1;
      *piece = x;
      substdio_seek(ss, static_cast<int>(i + 1));
      return 0;
    }
    // The line crosses a refill: keep this part and read on.
    if (!stralloc_readyplus(sa, static_cast<unsigned int>(n))) return -1;
    sa->length += static_cast<unsigned int>(substdio_get(ss, sa->data + sa->length, n));
  }
}
