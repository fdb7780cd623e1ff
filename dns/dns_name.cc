#include "base/byte.h"
#include "base/uint16.h"
#include "dns/dns.h"

namespace {

char *q = nullptr;

} // namespace

int dns_name_packet(stralloc *out, const char *packet, unsigned int length) {
  if (!stralloc_copys(out, "")) return -1;
  char header[12];
  unsigned int pos = dns_packet_copy(packet, length, 0, header, 12);
  if (!pos) return -1;
  uint16 count;
  uint16_unpack_big(header + 6, &count);
  pos = dns_packet_skipname(packet, length, pos);
  if (!pos) return -1;
  if (!count) return 0;
  pos += 4;
  while (count--) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos) return -1;
    pos = dns_packet_copy(packet, length, pos, header, 10);
    if (!pos) return -1;
    uint16 datalen;
    uint16_unpack_big(header + 8, &datalen);
    if (byte_equal(header, 2, DNS_T_PTR) && byte_equal(header + 2, 2, DNS_C_IN)) {
      if (!dns_packet_getname(packet, length, pos, &q)) return -1;
      if (!dns_domain_todot_cat(out, q)) return -1;
      return 0;
    }
    pos += datalen;
  }
  return 0;
}

int dns_name4(stralloc *out, const char ip[4]) {
  char name[DNS_NAME4_DOMAIN];
  dns_name4_domain(name, ip);
  if (dns_resolve(name, DNS_T_PTR) == -1) return -1;
  if (dns_name_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&q);
  return 0;
}
