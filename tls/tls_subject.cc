/*
 * Gives the subject name of the certificate the peer sent on a descriptor's TLS session, as RFC
 * 2253 text.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"
#include "mem/alloc.h"

#include <openssl/x509.h>

namespace tls = velmo::tls;

int tls_subject(int fd, stralloc *out) {
  tls::Session *s = tls::find(fd);
  if (!s) {
    tls::why("the descriptor has no TLS session");
    errno = error_inval;
    return -1;
  }
  X509 *cert = SSL_get1_peer_certificate(s->ssl);
  // No certificate is not an error: out becomes empty.
  if (!cert) return stralloc_copys(out, "");
  BIO *mem = BIO_new(BIO_s_mem());
  int ok = 0;
  if (mem && X509_NAME_print_ex(mem, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) >= 0) {
    char *text;
    long n = BIO_get_mem_data(mem, &text);
    // The text is still owned by mem and has no closing NUL, so it is copied by length before
    // BIO_free.
    ok = n >= 0 && stralloc_copyb(out, text, static_cast<unsigned int>(n));
  } else {
    errno = error_nomem;
  }
  BIO_free(mem);
  X509_free(cert);
  ERR_clear_error();
  return ok ? 1 : 0;
}
