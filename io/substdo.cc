/*
 * Binds the output side of substdio to the shared stream templates; the string forms measure their
 * text, then pass it to the matching put.
 */
#include "base/str_impl.h"
#include "io/stream_impl.h"
#include "io/substdio.h"

namespace st = velmo::stream;

void substdio_fdbuf(substdio *s, substdio_op op, int fd, char *buf, int len) {
  st::init(s, op, fd, buf, len);
}

int substdio_flush(substdio *s) { return st::flush(s); }
// Flushes first when len does not fit: with 8000 of 8192 bytes waiting, 500 more write the 8000
// and leave 500.
int substdio_put(substdio *s, const char *buf, int len) { return st::put(s, buf, len); }
// Fills the area before flushing: in the same case 192 bytes top it up, 8192 are written and 308
// stay.
int substdio_bput(substdio *s, const char *buf, int len) { return st::bput(s, buf, len); }
int substdio_putflush(substdio *s, const char *buf, int len) { return st::putflush(s, buf, len); }

int substdio_puts(substdio *s, const char *str) { return st::puts(s, str, substdio_put); }
int substdio_bputs(substdio *s, const char *str) { return st::puts(s, str, substdio_bput); }
int substdio_putsflush(substdio *s, const char *str) { return st::puts(s, str, substdio_putflush); }
