/*
 * Converts timeout records to and from 16 bytes: address, count, three reserved bytes, time, four
 * reserved bytes.
 */
#include "tcpto_table.h"

namespace velmo::test {

std::string TcptoRecord::pack() const {
  std::string r = ip;
  r += static_cast<char>(count);
  r += reserved.substr(0, 3);
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int k = 0; k < 4; ++k) r += static_cast<char>(when >> (8 * k));
  r += reserved.substr(3, 4);
  return r;
}

TcptoRecord TcptoRecord::unpack(const std::string &b) {
  TcptoRecord r;
  r.ip = b.substr(0, 4);
  // The sign is kept: byte 0xfd reads as -3.
  r.count = static_cast<signed char>(b[4]);
  r.when = 0;
  for (int k = 3; k >= 0; --k) r.when = r.when << 8 | static_cast<unsigned char>(b[8 + k]);
  r.reserved = b.substr(5, 3) + b.substr(12, 4);
  return r;
}

std::string ip4(int a, int b, int c, int d) {
  // Zero octets are kept, as the list sets the length.
  return {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

std::string table(const std::vector<TcptoRecord> &rs) {
  std::string t;
  for (const auto &r : rs) t += r.pack();
  return t;
}

std::vector<TcptoRecord> records(const std::string &file) {
  std::vector<TcptoRecord> rs;
  // A partial tail is dropped: 1000 bytes give 62 records.
  for (size_t i = 0; i + 16 <= file.size(); i += 16)
    rs.push_back(TcptoRecord::unpack(file.substr(i, 16)));
  return rs;
}

} // namespace velmo::test
