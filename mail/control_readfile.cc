#include "mail/control.h"
#include "base/byte.h"
#include "error/error.h"
#include "io/readclose.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

int control_readfile(stralloc *sa, const char *name, int) {
  int r = openreadclose(name, sa, 1024);
  if (r != 1) return r;
  // Entries are rewritten in place: each is no longer than its line, and the
  // one extra byte covers the NUL of a last line without a newline.
  if (!stralloc_readyplus(sa, 1)) return -1;
  char *d = sa->data;
  unsigned int n = sa->length, w = 0;
  for (unsigned int i = 0; i < n;) {
    unsigned int end = i + byte_chr(d + i, n - i, '\n');
    unsigned int b = i, t = end;
    while (b < t && blank(d[b])) ++b;
    while (t > b && blank(d[t - 1])) --t;
    if (b < t && d[b] != '#') {
      if (byte_chr(d + b, t - b, 0) != t - b) {
        errno = error_proto;
        return -1;
      }
      byte_copy(d + w, t - b, d + b);
      w += t - b;
      d[w++] = 0;
    }
    i = end + 1;
  }
  sa->length = w;
  return 1;
}
