#ifndef VELMO_DNS_ANSWER_IMPL_H
#define VELMO_DNS_ANSWER_IMPL_H

// The walk over the answer section of a reply, shared by every lookup that
// reads one: past the 12-byte header and as many questions as it counts,
// then record by record. Each record's owner name is skipped and its fixed
// part read; the data itself is left to the visitor, which reads it with
// dns_packet_copy or dns_packet_getname so that a record cut short is
// refused there.

#include "base/uint16.h"
#include "dns/dns.h"

namespace velmo::dns {

constexpr uint16 type_a = 1, type_ptr = 12, type_mx = 15, type_txt = 16, type_aaaa = 28,
                 type_opt = 41, type_tlsa = 52, type_in = 1;

struct Answer {
  uint16 type;
  uint16 cls;
  unsigned int pos; // of the record's data
  uint16 datalen;
};

// Calls visit(const Answer &) for each answer record in order until it
// returns nonzero. -1 with errno when the packet is malformed where the walk
// reads it or when the visitor returns -1; 0 otherwise.
template <class Visit> int each_answer(const char *packet, unsigned int length, Visit &&visit) {
  char header[12];
  unsigned int pos = dns_packet_copy(packet, length, 0, header, 12);
  if (!pos) return -1;
  uint16 questions, count;
  uint16_unpack_big(header + 4, &questions);
  uint16_unpack_big(header + 6, &count);
  while (questions--) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos) return -1;
    pos += 4;
  }
  while (count--) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos) return -1;
    pos = dns_packet_copy(packet, length, pos, header, 10);
    if (!pos) return -1;
    Answer a;
    uint16_unpack_big(header, &a.type);
    uint16_unpack_big(header + 2, &a.cls);
    uint16_unpack_big(header + 8, &a.datalen);
    a.pos = pos;
    if (a.type == type_opt) { // misplaced by a broken server: never an answer
      pos += a.datalen;
      continue;
    }
    int r = visit(static_cast<const Answer &>(a));
    if (r == -1) return -1;
    if (r) return 0;
    pos += a.datalen;
  }
  return 0;
}

} // namespace velmo::dns

#endif
