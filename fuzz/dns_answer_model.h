// A plain model of a reply's answer section for the lookup fuzz targets:
// the header, the questions and then the records counted in the header, each
// an owner name, ten fixed bytes and its data. walk() lists the records
// met before the walk ends, and says whether it reached the last one.
#ifndef VELMO_FUZZ_DNS_ANSWER_MODEL_H
#define VELMO_FUZZ_DNS_ANSWER_MODEL_H

#include "dns/dns.h"

#include <vector>

namespace model {

struct Record {
  unsigned int type, cls, pos, len;
};

inline unsigned int u16(const char *p) {
  return static_cast<unsigned int>(static_cast<unsigned char>(p[0])) << 8 |
         static_cast<unsigned char>(p[1]);
}

inline bool walk(const char *packet, unsigned int length, std::vector<Record> &records) {
  if (length < 12) return false;
  unsigned int questions = u16(packet + 4), count = u16(packet + 6);
  unsigned int pos = 12;
  for (unsigned int i = 0; i < questions; ++i) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos) return false;
    pos += 4;
  }
  for (unsigned int i = 0; i < count; ++i) {
    pos = dns_packet_skipname(packet, length, pos);
    if (!pos || pos > length || length - pos < 10) return false;
    Record r = {u16(packet + pos), u16(packet + pos + 2), pos + 10, u16(packet + pos + 8)};
    pos = r.pos + r.len;
    if (r.type != 41) records.push_back(r); // OPT is never an answer
  }
  return true;
}

} // namespace model

#endif
