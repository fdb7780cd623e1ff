#include "base/byte.h"
#include "base/uint16.h"
#include "dns/dns.h"

namespace {

char *q = nullptr;

// A name of digits, dots and brackets is a list of literal addresses.
int literal(stralloc *out, const stralloc *name, bool *taken) {
  *taken = false;
  unsigned char acc = 0;
  for (unsigned int i = 0; i <= name->length; ++i) {
    char c = i < name->length ? name->data[i] : '.';
    if (c == '[' || c == ']') continue;
    if (c >= '0' && c <= '9') {
      acc = static_cast<unsigned char>(acc * 10 + (c - '0'));
    } else if (c == '.') {
      char b = static_cast<char>(acc);
      if (!stralloc_append(out, &b)) return -1;
      acc = 0;
    } else {
      return 0;
    }
  }
  out->length &= ~3u;
  *taken = true;
  return 0;
}

} // namespace

int dns_ip4_packet(stralloc *out, const char *packet, unsigned int length) {
  if (!stralloc_copys(out, "")) return -1;
  char header[12];
  unsigned int pos = dns_packet_copy(packet, length, 0, header, 12);
  if (!pos) return -1;
  uint16 count;
  uint16_unpack_big(header + 6, &count);
  pos = dns_packet_skipname(packet, length, pos);
  if (!pos) return -1;
  pos += 4;
  while (count--) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos) return -1;
    pos = dns_packet_copy(packet, length, pos, header, 10);
    if (!pos) return -1;
    uint16 datalen;
    uint16_unpack_big(header + 8, &datalen);
    if (byte_equal(header, 2, DNS_T_A) && byte_equal(header + 2, 2, DNS_C_IN) && datalen == 4) {
      if (!dns_packet_copy(packet, length, pos, header, 4)) return -1;
      if (!stralloc_catb(out, header, 4)) return -1;
    }
    pos += datalen;
  }
  dns_sortip(out->data, out->length);
  return 0;
}

int dns_ip4(stralloc *out, const stralloc *name) {
  if (!stralloc_copys(out, "")) return -1;
  bool taken;
  if (literal(out, name, &taken) == -1) return -1;
  if (taken) return 0;
  if (!dns_domain_fromdot(&q, name->data, name->length)) return -1;
  if (dns_resolve(q, DNS_T_A) == -1) return -1;
  if (dns_ip4_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&q);
  return 0;
}
