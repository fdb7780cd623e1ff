#ifndef VELMO_DNS_SHUFFLE_IMPL_H
#define VELMO_DNS_SHUFFLE_IMPL_H

#include "base/byte.h"
#include "dns/dns.h"

namespace velmo::dns {

// Not a sort: a uniform shuffle of the list's groups of `width` bytes (the
// addresses of a name), so that load spreads over all of them.
template <unsigned int width> void shuffle(char *list, unsigned int length) {
  unsigned int n = length / width;
  while (n > 1) {
    unsigned int r = dns_random(n);
    --n;
    char tmp[width];
    byte_copy(tmp, width, list + width * r);
    byte_copy(list + width * r, width, list + width * n);
    byte_copy(list + width * n, width, tmp);
  }
}

} // namespace velmo::dns

#endif
