#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"
#include "unix/sys_impl.h"

namespace tls = velmo::tls;

int tls_timeoutwrite(int t, int fd, const char *buf, unsigned int len) {
  tls::Session *s = tls::usable(fd, "write");
  if (!s) return -1;
  if (!len) return 0;
  int n = static_cast<int>(velmo::sys::capped(len));
  int r = tls::drive(*s, fd, t, "write", [&](SSL *ssl) { return SSL_write(ssl, buf, n); });
  // A write never ends cleanly: the peer's close_notify does not stop our
  // direction, and OpenSSL reports no other 0.
  if (r == 0) {
    tls::why("write failed: the peer closed the connection");
    errno = error_proto;
    return -1;
  }
  return r;
}
