/*
 * Provides buffered input on descriptor 0; each refill first flushes buffer_1, and a failed flush
 * fails the read.
 */
#include "io/buffer.h"

int buffer_0_read(int fd, char *buf, unsigned int len) {
  if (buffer_flush(buffer_1) == -1) return -1;
  return buffer_sysread(fd, buf, len);
}

char buffer_0_space[BUFFER_INSIZE];

namespace {

buffer record = BUFFER_INIT(buffer_0_read, 0, buffer_0_space, BUFFER_INSIZE);

} // namespace

buffer *buffer_0 = &record;
