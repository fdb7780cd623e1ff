/*
 * Overwrites the table in place through a buffered stream. Once the file is open, a failure is
 * remembered in r while flush and close still run.
 */
#include "io/substdio.h"
#include "mail/tcpto.h"
#include "unix/open.h"

#include <unistd.h>

namespace {

char tcpto_cleanbuf[1024];

} // namespace

int tcpto_clean(void) {
  int fd = open_write("../lock/tcpto");
  if (fd == -1) return -1;
  substdio ss;
  substdio_fdbuf(&ss, substdio_syswrite, fd, tcpto_cleanbuf, sizeof tcpto_cleanbuf);
  int r = 0;
  for (int i = 0; i < 1024; ++i)
    if (substdio_put(&ss, "", 1) == -1) r = -1;
  if (substdio_flush(&ss) == -1) r = -1;
  if (close(fd) == -1) r = -1;
  return r;
}
