/*
 * Starts the server side of a session: opens it on the shared server context, loads certificates
 * and key into its own SSL object, then runs the handshake. The files are read anew at each start.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"

namespace tls = velmo::tls;

namespace {

// The reason a certificate or key file was refused; errno is the system's
// when the file could not be read, else error_proto.
void refused(const char *what, const char *file) {
  // The earliest queued error is the cause: for a file that cannot be opened it carries the
  // system's errno, so a missing file leaves ENOENT.
  unsigned long e = ERR_peek_error();
  int sys = ERR_SYSTEM_ERROR(e) ? ERR_GET_REASON(e) : 0;
  const char *text = e ? ERR_reason_error_string(e) : nullptr;
  tls::why(what, file, ": ", sys ? error_str(sys) : text ? text : "unusable");
  ERR_clear_error();
  errno = sys ? sys : error_proto;
}

} // namespace

int tls_server_start(int t, int fd, const char *certfile, const char *keyfile) {
  if (tls::find(fd)) {
    tls::why("the descriptor already has a TLS session");
    errno = error_exist;
    return -1;
  }
  SSL_CTX *ctx = tls::server_context();
  if (!ctx) return -1;
  tls::Session *s = tls::open(fd, ctx);
  if (!s) return -1;
  ERR_clear_error();
  if (SSL_use_certificate_chain_file(s->ssl, certfile) != 1) {
    refused("cannot use the certificates of ", certfile);
    tls::close(fd, s);
    return -1;
  }
  // The key is checked against the certificate loaded above, so the order matters.
  if (SSL_use_PrivateKey_file(s->ssl, keyfile, SSL_FILETYPE_PEM) != 1 ||
      SSL_check_private_key(s->ssl) != 1) {
    refused("cannot use the key of ", keyfile);
    tls::close(fd, s);
    return -1;
  }
  return tls::handshake(s, fd, t, [](SSL *ssl) { return SSL_accept(ssl); });
}
