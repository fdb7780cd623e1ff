#include "base/byte.h"
#include "base/uint16.h"
#include "dns/answer_impl.h"
#include "dns/dns.h"
#include "dns/trust_impl.h"
#include "error/error.h"
#include "mem/alloc.h"

#include <algorithm>

// The exchanges are first collected in packet order, then put in order of
// preference through a table of where each one starts; shuffling that table
// before the sort, and sorting by preference and then by place in the
// shuffled table, orders equal preferences at random.

namespace {

char *qname = nullptr;    // the name asked, kept for the next call
char *exchange = nullptr; // the name an MX record points to, kept likewise
stralloc found;           // the exchanges in packet order

struct Entry {
  uint16 preference;
  unsigned int rank; // place after the shuffle
  unsigned int start, length;
};

int order(stralloc *out, unsigned int count) {
  if (count > 65535) count = 65535; // cannot happen: one per answer record
  Entry *table = reinterpret_cast<Entry *>(alloc(static_cast<unsigned int>(sizeof(Entry)) * count));
  if (!table) return -1;
  unsigned int pos = 0;
  for (unsigned int i = 0; i < count; ++i) {
    uint16_unpack_big(found.data + pos, &table[i].preference);
    table[i].start = pos;
    table[i].length = 2 + byte_chr(found.data + pos + 2, found.length - pos - 2, 0) + 1;
    pos += table[i].length;
  }
  for (unsigned int n = count; n > 1; --n) std::swap(table[dns_random(n)], table[n - 1]);
  for (unsigned int i = 0; i < count; ++i) table[i].rank = i;
  std::sort(table, table + count, [](const Entry &a, const Entry &b) {
    return a.preference != b.preference ? a.preference < b.preference : a.rank < b.rank;
  });
  bool ok = stralloc_ready(out, found.length);
  if (ok) {
    out->length = 0;
    for (unsigned int i = 0; i < count; ++i)
      stralloc_catb(out, found.data + table[i].start, table[i].length); // room is there
  }
  alloc_free(reinterpret_cast<char *>(table));
  return ok ? 0 : -1;
}

} // namespace

int dns_mx_packet(stralloc *out, const char *packet, unsigned int length) {
  using namespace velmo::dns;
  if (!stralloc_copys(out, "")) return -1;
  if (!stralloc_copys(&found, "")) return -1;
  unsigned int count = 0;
  bool root = false;
  int r = each_answer(packet, length, [&](const Answer &a) {
    if (a.type != type_mx || a.cls != type_in) return 0;
    char preference[2];
    if (a.datalen < 3 || !dns_packet_copy(packet, length, a.pos, preference, 2)) {
      errno = error_proto;
      return -1;
    }
    unsigned int end = dns_packet_getname(packet, length, a.pos + 2, &exchange);
    if (!end) return -1;
    if (end != a.pos + a.datalen) { // the name does not fill the record
      errno = error_proto;
      return -1;
    }
    root = !*exchange;
    ++count;
    if (!stralloc_catb(&found, preference, 2) || !dns_domain_todot_cat(&found, exchange) ||
        !stralloc_append(&found, ""))
      return -1;
    return 0;
  });
  if (r == -1) return -1;
  if ((packet[3] & 15) == 3) return DNS_MX_NXDOMAIN;
  if (!count) return DNS_MX_NONE;
  if (count == 1 && root) {
    if (!stralloc_copy(out, &found)) return -1;
    return DNS_MX_NULL;
  }
  if (order(out, count) == -1) return -1;
  return DNS_MX_FOUND;
}

int dns_mx(stralloc *out, const stralloc *name) {
  velmo::dns::lookup_begin();
  // The name is read before out is emptied: they may be one stralloc.
  if (!dns_domain_fromdot(&qname, name->data, name->length)) return -1;
  if (!stralloc_copys(out, "")) return -1;
  if (dns_resolve(qname, DNS_T_MX) == -1) return -1;
  int r = dns_mx_packet(out, dns_resolve_tx.reply, dns_resolve_tx.reply_length);
  if (r == -1) return -1;
  dns_transmit_free(&dns_resolve_tx);
  dns_domain_free(&qname);
  dns_domain_free(&exchange);
  velmo::dns::lookup_end();
  return r;
}
