#ifndef VELMO_TESTS_MAIL_TCPTO_TABLE_H
#define VELMO_TESTS_MAIL_TCPTO_TABLE_H

// The timeout table file, written and read record by record in its fixed
// format, so tests can stand old timeouts in it instead of waiting.

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::test {

struct TcptoRecord {
  std::string ip = std::string(4, '\0');
  int count = 0; // signed byte
  uint32_t when = 0;
  std::string reserved = std::string(7, '\0'); // bytes 5-7 and 12-15

  std::string pack() const;
  static TcptoRecord unpack(const std::string &bytes); // 16 bytes
  bool operator==(const TcptoRecord &) const = default;
};

std::string ip4(int a, int b, int c, int d);
std::string table(const std::vector<TcptoRecord> &records);
std::vector<TcptoRecord> records(const std::string &file); // whole records only

} // namespace velmo::test

#endif
