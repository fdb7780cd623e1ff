#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"

namespace tls = velmo::tls;

int tls_end(int t, int fd) {
  tls::Session *s = tls::find(fd);
  if (!s) {
    tls::why("the descriptor has no TLS session");
    errno = error_inval;
    return -1;
  }
  int r = -1;
  if (s->broken) {
    tls::why("close failed: the connection failed earlier");
    errno = error_proto;
  } else {
    // The first call sends close_notify (1 when the peer's came already);
    // the second waits for the peer's.
    r = tls::drive(*s, fd, t, "close", [](SSL *ssl) {
      int done = SSL_shutdown(ssl);
      return done == 0 ? SSL_shutdown(ssl) : done;
    });
    if (r == 0) {
      tls::why("close failed: the peer closed the connection without close_notify");
      errno = error_proto;
    }
    r = r > 0 ? 0 : -1;
  }
  tls::close(fd, s);
  return r;
}
