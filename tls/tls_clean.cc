/*
 * Checks a stream's pos before the handshake; leftover bytes end in refuse, which sets reason and
 * errno together.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "error/error.h"

namespace {

int refuse() {
  velmo::tls::why("plaintext arrived before the TLS handshake");
  errno = error_proto;
  return -1;
}

} // namespace

int tls_substdio_clean(substdio *s) { return s->pos > 0 ? refuse() : 0; }

int tls_buffer_clean(buffer *s) { return s->pos != 0 ? refuse() : 0; }
