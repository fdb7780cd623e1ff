#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "base/uint16.h"
#include "error/error.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace tls = velmo::tls;

namespace {

// Adds the records of usage 2 (trust anchor) and 3 (end entity) to ssl,
// as SMTP's use of DANE has it; records of other usages, and those whose
// selector or matching type OpenSSL does not know, are passed over. The
// number added, or -1 when the records are cut short.
int add_tlsa(SSL *ssl, const stralloc *tlsa) {
  int usable = 0;
  unsigned int pos = 0;
  while (pos < tlsa->length) {
    if (tlsa->length - pos < 5) return -1;
    const unsigned char *rec = reinterpret_cast<const unsigned char *>(tlsa->data + pos);
    uint16 len;
    uint16_unpack_big(tlsa->data + pos + 3, &len);
    if (tlsa->length - pos - 5 < len) return -1;
    pos += 5 + len;
    if (rec[0] != 2 && rec[0] != 3) continue;
    if (SSL_dane_tlsa_add(ssl, rec[0], rec[1], rec[2], rec + 5, len) > 0) ++usable;
    ERR_clear_error();
  }
  return usable;
}

// Whether host is an IPv4 or IPv6 address rather than a name: the server
// name indication carries names only, and a server may refuse an address
// there with a fatal alert.
bool is_address(const char *host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host, bytes) == 1 || inet_pton(AF_INET6, host, bytes) == 1;
}

// Sets up how ssl checks the server: 0, or -1 with errno and the reason.
int check_with(SSL *ssl, const char *host, int verify, const stralloc *tlsa) {
  if (verify == TLS_VERIFY_NONE) {
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    return 0;
  }
  if (!host || !*host) {
    tls::why("no host name to check the certificate against");
    errno = error_inval;
    return -1;
  }
  if (verify == TLS_VERIFY_CA) {
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl, host) != 1) {
      tls::why_queue("cannot set the name to check", "out of memory");
      errno = error_nomem;
      return -1;
    }
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    return 0;
  }
  if (verify != TLS_VERIFY_DANE) {
    tls::why("unknown kind of verification");
    errno = error_inval;
    return -1;
  }
  if (!tlsa) {
    tls::why("no TLSA records");
    errno = error_proto;
    return -1;
  }
  if (SSL_dane_enable(ssl, host) <= 0) {
    tls::why_queue("cannot enable DANE", "out of memory");
    errno = error_nomem;
    return -1;
  }
  // An end-entity record vouches for the key itself: neither the name nor
  // the dates of its certificate count. Under a trust anchor the name is
  // checked as with the trust store: a wildcard only as a whole label.
  SSL_dane_set_flags(ssl, DANE_FLAG_NO_DANE_EE_NAMECHECKS);
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  int usable = add_tlsa(ssl, tlsa);
  if (usable == -1) {
    tls::why("the TLSA records are cut short");
    errno = error_proto;
    return -1;
  }
  if (usable == 0) {
    tls::why("no usable TLSA record (usage 2 or 3 with a known selector and matching type)");
    errno = error_proto;
    return -1;
  }
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  return 0;
}

} // namespace

int tls_client_start(int t, int fd, const char *host, int verify, const stralloc *tlsa) {
  if (tls::find(fd)) {
    tls::why("the descriptor already has a TLS session");
    errno = error_exist;
    return -1;
  }
  SSL_CTX *ctx = tls::client_context(verify != TLS_VERIFY_NONE);
  if (!ctx) return -1;
  tls::Session *s = tls::open(fd, ctx);
  if (!s) return -1;
  ERR_clear_error();
  if (host && *host && !is_address(host) && SSL_set_tlsext_host_name(s->ssl, host) != 1) {
    tls::why_queue("cannot set the server name", "out of memory");
    errno = error_nomem;
    tls::close(fd, s);
    return -1;
  }
  if (check_with(s->ssl, host, verify, tlsa) == -1) {
    tls::close(fd, s);
    return -1;
  }
  return tls::handshake(s, fd, t, [](SSL *ssl) { return SSL_connect(ssl); });
}
