#include "base/byte.h"
#include "base/ip6.h"
#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/shuffle_impl.h"
#include "dns/trust_impl.h"

namespace {

char *qname = nullptr; // the name asked, kept for the next call

// An IPv6 address, bare or in brackets, is its own answer. Every text that
// ip6_scan reads whole fits the area: the longest, six groups of four
// digits and a dotted quad of three-digit numbers, has 45 bytes.
bool literal(char ip[16], const stralloc *name) {
  char text[64];
  unsigned int n = name->length;
  const char *x = name->data;
  if (n >= 2 && x[0] == '[' && x[n - 1] == ']') {
    ++x;
    n -= 2;
  }
  if (!n || n >= sizeof text) return false;
  byte_copy(text, n, x);
  text[n] = 0;
  return ip6_scan(text, ip) == n;
}

} // namespace

void dns_sortip6(char *list, unsigned int length) { velmo::dns::shuffle<16>(list, length); }

int dns_ip6_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  int r = each_answer(packet, length, [&](const Answer &a) {
    if (a.type != type_aaaa || a.cls != type_in || a.datalen != 16) return 0;
    char ip[16];
    if (!dns_packet_copy(packet, length, a.pos, ip, 16)) return -1;
    return stralloc_catb(out, ip, 16) ? 0 : -1;
  });
  if (r == -1) return -1;
  dns_sortip6(out->data, out->length);
  return 0;
}

int dns_ip6(stralloc *out, const stralloc *name) {
  velmo::dns::lookup_begin();
  if (!stralloc_copys(out, "")) return -1;
  char ip[16];
  if (literal(ip, name)) return stralloc_copyb(out, ip, 16) ? 0 : -1;
  if (!dns_domain_fromdot(&qname, name->data, name->length)) return -1;
  if (dns_resolve(qname, DNS_T_AAAA) == -1) return -1;
  if (dns_ip6_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&qname);
  velmo::dns::lookup_end();
  return 0;
}
