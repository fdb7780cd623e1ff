/*
 * Looks up IPv4 addresses, kept in out as groups of 4 bytes. dns_ip4 first tries the name as
 * literal addresses; otherwise it encodes it, calls dns_resolve and has dns_ip4_packet collect the
 * A records. lookup_end is reached only after a reply was read, so a literal or a failure counts
 * as unauthenticated.
 */
#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"

namespace {

char *qname = nullptr; // the name asked, kept for the next call

// A name of digits, dots and brackets is a list of literal addresses.
int literal(stralloc *out, const stralloc *name, bool *taken) {
  *taken = false;
  unsigned char acc = 0;
  for (unsigned int i = 0; i <= name->length; ++i) {
    // The dot supplied past the end closes the last number.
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
  // Keeps whole groups only: 1.2.3.4.5 gives 5 bytes and keeps 4, while 1.2.3 keeps none and is
  // still taken, so dns_ip4 returns 0 with out empty.
  out->length &= ~3u;
  *taken = true;
  return 0;
}

} // namespace

int dns_ip4_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  int r = each_answer(packet, length, [&](const Answer &a) {
    // Other records, such as aliases, are stepped over without ending the walk.
    if (a.type != type_a || a.cls != type_in || a.datalen != 4) return 0;
    char ip[4];
    if (!dns_packet_copy(packet, length, a.pos, ip, 4)) return -1;
    return stralloc_catb(out, ip, 4) ? 0 : -1;
  });
  if (r == -1) return -1;
  dns_sortip(out->data, out->length);
  return 0;
}

int dns_ip4(stralloc *out, const stralloc *name) {
  velmo::dns::lookup_begin();
  if (!stralloc_copys(out, "")) return -1;
  bool taken;
  if (literal(out, name, &taken) == -1) return -1;
  if (taken) return 0;
  if (!dns_domain_fromdot(&qname, name->data, name->length)) return -1;
  if (dns_resolve(qname, DNS_T_A) == -1) return -1;
  if (dns_ip4_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&qname);
  velmo::dns::lookup_end();
  return 0;
}
