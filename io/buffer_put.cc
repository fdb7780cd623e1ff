/*
 * Gives buffer its setup and writing side by forwarding to the shared stream code.
 */
#include "io/buffer.h"
#include "io/stream_impl.h"

namespace st = velmo::stream;

void buffer_init(buffer *s, buffer_op op, int fd, char *buf, unsigned int len) {
  st::init(s, op, fd, buf, len);
}

int buffer_flush(buffer *s) { return st::flush(s); }
int buffer_put(buffer *s, const char *buf, unsigned int len) { return st::put(s, buf, len); }
int buffer_putalign(buffer *s, const char *buf, unsigned int len) { return st::bput(s, buf, len); }
int buffer_putflush(buffer *s, const char *buf, unsigned int len) {
  return st::putflush(s, buf, len);
}

// The three string forms share one helper and differ only in the put function handed to it, which
// does the actual writing.
int buffer_puts(buffer *s, const char *str) { return st::puts(s, str, buffer_put); }
int buffer_putsalign(buffer *s, const char *str) { return st::puts(s, str, buffer_putalign); }
int buffer_putsflush(buffer *s, const char *str) { return st::puts(s, str, buffer_putflush); }
