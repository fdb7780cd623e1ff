#include "base/str.h"
#include "io/stream_impl.h"
#include "io/substdio.h"

namespace st = velmo::stream;

void substdio_fdbuf(substdio *s, substdio_op op, int fd, char *buf, int len) {
  st::init(s, op, fd, buf, len);
}

int substdio_flush(substdio *s) { return st::flush(s); }
int substdio_put(substdio *s, const char *buf, int len) { return st::put(s, buf, len); }
int substdio_bput(substdio *s, const char *buf, int len) { return st::bput(s, buf, len); }
int substdio_putflush(substdio *s, const char *buf, int len) { return st::putflush(s, buf, len); }

int substdio_puts(substdio *s, const char *str) {
  return substdio_put(s, str, static_cast<int>(str_len(str)));
}
int substdio_bputs(substdio *s, const char *str) {
  return substdio_bput(s, str, static_cast<int>(str_len(str)));
}
int substdio_putsflush(substdio *s, const char *str) {
  return substdio_putflush(s, str, static_cast<int>(str_len(str)));
}
