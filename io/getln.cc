#include "io/getln.h"
#include "io/stream_impl.h"

namespace st = velmo::stream;

int getln(substdio *ss, stralloc *sa, int *match, int sep) {
  char *piece;
  unsigned int len;
  if (getln2(ss, sa, &piece, &len, sep) == -1) return -1;
  if (len == 0) {
    *match = 0;
    return 0;
  }
  // getln2 has just moved past the piece, which still lies in the area:
  // when it finds no room in the string it goes back to the stream.
  if (!stralloc_catb(sa, piece, len)) {
    st::seek(ss, -static_cast<int>(len));
    return -1;
  }
  *match = 1;
  return 0;
}
