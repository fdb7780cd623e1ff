/*
 * Reads from a TLS session by handing SSL_read to drive as a callback.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"
#include "unix/sys_impl.h"

namespace tls = velmo::tls;

int tls_timeoutread(int t, int fd, char *buf, unsigned int len) {
  tls::Session *s = tls::usable(fd, "read");
  if (!s) return -1;
  // Asking for nothing still fails on an unusable session.
  if (!len) return 0;
  int n = static_cast<int>(velmo::sys::capped(len));
  return tls::drive(*s, fd, t, "read", [&](SSL *ssl) { return SSL_read(ssl, buf, n); });
}
