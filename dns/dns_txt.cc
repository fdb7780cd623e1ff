#include "base/uint16.h"
#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"
#include "error/error.h"

namespace {

char *qname = nullptr; // the name asked, kept for the next call

} // namespace

int dns_txt_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  return each_answer(packet, length, [&](const Answer &a) {
    if (a.type != type_txt || a.cls != type_in) return 0;
    if (a.datalen > length - a.pos) { // a.pos lies within the packet
      errno = error_proto;
      return -1;
    }
    // Room for the length, filled in once the strings are joined.
    unsigned int start = out->length;
    if (!stralloc_catb(out, "\0\0", 2)) return -1;
    const char *data = packet + a.pos;
    unsigned int i = 0;
    while (i < a.datalen) {
      unsigned int n = static_cast<unsigned char>(data[i++]);
      if (n > a.datalen - i) { // a string that runs past its record
        errno = error_proto;
        return -1;
      }
      if (!stralloc_catb(out, data + i, n)) return -1;
      i += n;
    }
    uint16_pack_big(out->data + start, static_cast<uint16>(out->length - start - 2));
    return 0;
  });
}

int dns_txt(stralloc *out, const stralloc *name) {
  velmo::dns::lookup_begin();
  // The name is read before out is emptied: they may be one stralloc.
  if (!dns_domain_fromdot(&qname, name->data, name->length)) return -1;
  if (!stralloc_copys(out, "")) return -1;
  if (dns_resolve(qname, DNS_T_TXT) == -1) return -1;
  if (dns_txt_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length) == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&qname);
  velmo::dns::lookup_end();
  return 0;
}
