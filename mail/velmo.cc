#include "mail/velmo.h"

#include "base/str_impl.h"
#include "unix/sys_impl.h"

#include "error/error.h"

void velmo_init(velmo_handle *qq, int fd) {
  substdio_fdbuf(&qq->ss, substdio_syswrite, fd, qq->buf, sizeof qq->buf);
  qq->error = 0;
}

void velmo_put(velmo_handle *qq, const char *buf, unsigned int len) {
  // The stream counts in int: hand over very long runs in parts.
  while (len && !qq->error) {
    unsigned int n = velmo::sys::capped(len);
    if (substdio_put(&qq->ss, buf, static_cast<int>(n)) == -1) qq->error = errno ? errno : error_io;
    buf += n;
    len -= n;
  }
}

void velmo_puts(velmo_handle *qq, const char *s) {
  unsigned int n;
  if (velmo::str::length(s, &n))
    velmo_put(qq, s, n);
  else if (!qq->error)
    qq->error = error_inval; // too long to count: nothing of it is written
}

int velmo_flush(velmo_handle *qq) {
  if (!qq->error && substdio_flush(&qq->ss) == -1) qq->error = errno ? errno : error_io;
  if (!qq->error) return 0;
  errno = qq->error;
  return -1;
}
