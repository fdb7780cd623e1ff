/*
 * Finds the name of an IPv6 address by spelling the address as a reverse lookup name, resolving
 * that and handing the reply to dns_name_packet.
 */
#include "base/byte.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"

void dns_name6_domain(char name[DNS_NAME6_DOMAIN], const char ip[16]) {
  static constexpr char hex[] = "0123456789abcdef";
  unsigned int pos = 0;
  // Nibbles go out lowest first, so a last byte of 0x2f starts the name with labels "f" and "2".
  for (int i = 15; i >= 0; --i) {
    unsigned char b = static_cast<unsigned char>(ip[i]);
    name[pos++] = 1;
    name[pos++] = hex[b & 15];
    name[pos++] = 1;
    name[pos++] = hex[b >> 4];
  }
  byte_copy(name + pos, 10, "\3ip6\4arpa\0");
}

int dns_name6(stralloc *out, const char ip[16]) {
  velmo::dns::lookup_begin();
  char name[DNS_NAME6_DOMAIN];
  dns_name6_domain(name, ip);
  if (dns_resolve(name, DNS_T_PTR) == -1) return -1;
  if (dns_name_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  velmo::dns::lookup_end();
  return 0;
}
