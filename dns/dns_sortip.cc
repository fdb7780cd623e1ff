#include "base/byte.h"
#include "dns/dns.h"

// Not a sort: a uniform shuffle of the 4-byte groups, so that load spreads
// over all the addresses of a name.
void dns_sortip(char *list, unsigned int length) {
  unsigned int n = length / 4;
  while (n > 1) {
    unsigned int r = dns_random(n);
    --n;
    char tmp[4];
    byte_copy(tmp, 4, list + 4 * r);
    byte_copy(list + 4 * r, 4, list + 4 * n);
    byte_copy(list + 4 * n, 4, tmp);
  }
}
