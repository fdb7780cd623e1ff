#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"

namespace {

char *target = nullptr; // the name a PTR record points to, kept for the next call

} // namespace

int dns_name_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  // The first PTR record gives the name; any others are left unread.
  return each_answer(packet, length, [&](const Answer &a) {
    if (a.type != type_ptr || a.cls != type_in) return 0;
    if (!dns_packet_getname(packet, length, a.pos, &target)) return -1;
    return dns_domain_todot_cat(out, target) ? 1 : -1;
  });
}

int dns_name4(stralloc *out, const char ip[4]) {
  velmo::dns::lookup_begin();
  char name[DNS_NAME4_DOMAIN];
  dns_name4_domain(name, ip);
  if (dns_resolve(name, DNS_T_PTR) == -1) return -1;
  if (dns_name_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&target);
  velmo::dns::lookup_end();
  return 0;
}
