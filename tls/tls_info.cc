/*
 * Describes a live session as one line of text, found through its descriptor.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

#include "base/fmt.h"
#include "error/error.h"
#include "mem/alloc.h"

namespace tls = velmo::tls;

int tls_info(int fd, stralloc *out) {
  tls::Session *s = tls::find(fd);
  if (!s) {
    tls::why("the descriptor has no TLS session");
    errno = error_inval;
    return -1;
  }
  // Null while no cipher is agreed; the text then ends in "cipher=NONE bits=0".
  const SSL_CIPHER *c = SSL_get_current_cipher(s->ssl);
  char num[FMT_ULONG];
  int bits = c ? SSL_CIPHER_get_bits(c, nullptr) : 0;
  // Built apart from out, which is written only once the whole text exists; the first append that
  // fails skips the rest.
  stralloc sa = {};
  int ok = stralloc_copys(&sa, "version=") && stralloc_cats(&sa, SSL_get_version(s->ssl)) &&
           stralloc_cats(&sa, " cipher=") &&
           stralloc_cats(&sa, c ? SSL_CIPHER_get_name(c) : "NONE") &&
           stralloc_cats(&sa, " bits=") &&
           stralloc_catb(&sa, num, fmt_ulong(num, static_cast<unsigned long>(bits)));
  ok = ok && stralloc_copy(out, &sa);
  if (sa.data) alloc_free(sa.data);
  return ok ? 1 : 0;
}
