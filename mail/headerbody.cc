#include "mail/headerbody.h"

#include "io/getln.h"
#include "mail/hfield.h"

namespace {

stralloc nextline;
stralloc line;

// The next line into nextline, with "\n" added to a last line without it.
// 1: a line; 0: end of input; -1: failure. After a line without "\n" the
// input is over, so *more (the line-end flag) stops further reads.
int getsa(substdio *ss, int *more) {
  if (!*more) return 0;
  if (getln(ss, &nextline, more, '\n') == -1) return -1;
  if (*more) return 1;
  if (!nextline.length) return 0;
  if (!stralloc_append(&nextline, "\n")) return -1;
  return 1;
}

} // namespace

int headerbody(substdio *ss, void (*onfield)(stralloc *), void (*onheaderend)(void),
               void (*onbodyline)(stralloc *)) {
  int more = 1;
  bool pending = false;

  for (;;) {
    int r = getsa(ss, &more);
    if (r == -1) return -1;
    if (r == 0) {
      if (pending) onfield(&line);
      onheaderend();
      return 0;
    }
    if (pending && (nextline.data[0] == ' ' || nextline.data[0] == '\t')) {
      if (!stralloc_cat(&line, &nextline)) return -1;
      continue;
    }
    if (pending) {
      onfield(&line);
      pending = false;
    }
    if (nextline.length == 1) { // a blank line: the body's first line
      onheaderend();
      onbodyline(&nextline);
      break;
    }
    if (stralloc_starts(&nextline, "From ")) {
      if (!stralloc_copys(&line, "MBOX-Line: ")) return -1;
      if (!stralloc_cat(&line, &nextline)) return -1;
      pending = true;
      continue;
    }
    if (!hfield_valid(nextline.data, nextline.length)) {
      onheaderend();
      if (!stralloc_copys(&line, "\n")) return -1;
      onbodyline(&line);
      onbodyline(&nextline);
      break;
    }
    if (!stralloc_copy(&line, &nextline)) return -1;
    pending = true;
  }

  for (;;) {
    int r = getsa(ss, &more);
    if (r <= 0) return r;
    onbodyline(&nextline);
  }
}
