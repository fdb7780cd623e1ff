#include "io/subfd.h"

#include <unistd.h>

// Whatever the program wrote to standard output is delivered before it may
// block waiting for standard input.
int subfd_read(int fd, char *buf, int len) {
  if (substdio_flush(subfdout) == -1) return -1;
  return substdio_sysread(fd, buf, len);
}

char subfd_inbuf[SUBSTDIO_INSIZE];

namespace {

substdio record = SUBSTDIO_FDBUF(subfd_read, 0, subfd_inbuf, SUBSTDIO_INSIZE);

} // namespace

substdio *subfdin = &record;
