#include "io/getln.h"
#include "io/stream_impl.h"

#include <cstring>

namespace st = velmo::stream;

int getln2(substdio *ss, stralloc *sa, char **piece, unsigned int *len, int sep) {
  // A string that has an area is always ready for 0 bytes: spare the call.
  if (!sa->data && !stralloc_ready(sa, 0)) return -1;
  sa->length = 0;
  for (;;) {
    int n = st::feed(ss);
    if (n < 0) return -1;
    if (n == 0) {
      *len = 0;
      return 0;
    }
    char *x = st::peek(ss);
    const void *end = std::memchr(x, sep & 255, static_cast<unsigned int>(n));
    unsigned int i = end ? static_cast<unsigned int>(static_cast<const char *>(end) - x)
                         : static_cast<unsigned int>(n);
    if (i < static_cast<unsigned int>(n)) {
      *len = i + 1;
      *piece = x;
      st::seek(ss, static_cast<int>(i + 1));
      return 0;
    }
    // The line crosses a refill: keep this part and read on.
    if (!stralloc_readyplus(sa, static_cast<unsigned int>(n))) return -1;
    sa->length += static_cast<unsigned int>(st::get(ss, sa->data + sa->length, n));
  }
}
