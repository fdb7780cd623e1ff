#include "base/uint16.h"
#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"
#include "error/error.h"

namespace {

char *qname = nullptr; // the name asked, kept for the next call

} // namespace

int dns_tlsa_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  return each_answer(packet, length, [&](const Answer &a) {
    if (a.type != type_tlsa || a.cls != type_in) return 0;
    // Usage, selector and matching type are needed; the association data
    // may be empty.
    if (a.datalen < 3 || a.datalen > length - a.pos) { // a.pos lies within the packet
      errno = error_proto;
      return -1;
    }
    char size[2];
    uint16_pack_big(size, static_cast<uint16>(a.datalen - 3));
    const char *data = packet + a.pos;
    if (!stralloc_catb(out, data, 3) || !stralloc_catb(out, size, 2) ||
        !stralloc_catb(out, data + 3, a.datalen - 3u))
      return -1;
    return 0;
  });
}

int dns_tlsa(stralloc *out, const stralloc *name) {
  velmo::dns::lookup_begin();
  // The name is read before out is emptied: they may be one stralloc.
  if (!dns_domain_fromdot(&qname, name->data, name->length)) return -1;
  if (!stralloc_copys(out, "")) return -1;
  if (dns_resolve(qname, DNS_T_TLSA) == -1) return -1;
  if (dns_tlsa_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&qname);
  velmo::dns::lookup_end();
  return 0;
}
