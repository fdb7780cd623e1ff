/*
 * Writes an IPv4 address as its reverse lookup name, last byte first.
 */
#include "base/byte.h"
#include "base/fmt.h"
#include "dns/dns.h"

void dns_name4_domain(char name[DNS_NAME4_DOMAIN], const char ip[4]) {
  unsigned int pos = 0;
  for (int i = 3; i >= 0; --i) {
    // Digits go in first, as their count becomes the length byte before them.
    unsigned int n = fmt_ulong(name + pos + 1, static_cast<unsigned char>(ip[i]));
    name[pos] = static_cast<char>(n);
    pos += n + 1;
  }
  byte_copy(name + pos, 14, "\7in-addr\4arpa\0");
}
