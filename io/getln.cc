#include "io/getln.h"

int getln(substdio *ss, stralloc *sa, int *match, int sep) {
  char *piece;
  unsigned int len;
  if (getln2(ss, sa, &piece, &len, sep) == -1) return -1;
  if (len == 0) {
    *match = 0;
    return 0;
  }
  if (!stralloc_catb(sa, piece, len)) return -1;
  *match = 1;
  return 0;
}
