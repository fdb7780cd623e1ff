// Differential: a database built from arbitrary pairs must give, for every
// key, the data added first with it, and must not find keys never added.
// Input: records of a key length byte, a data length byte, key and data.
#include "cdb/cdb.h"
#include "cdb/cdbmss.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

cdbmss c;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 2 <= size;) {
    size_t k = data[i], d = data[i + 1];
    i += 2;
    if (size - i < k + d) break;
    const char *p = reinterpret_cast<const char *>(data + i);
    pairs.push_back({std::string(p, k), std::string(p + k, d)});
    i += k + d;
  }
  std::map<std::string, std::string> first;
  for (const auto &[k, d] : pairs) first.insert({k, d});

  int fd = memfd_create("cdb", 0);
  check(fd != -1);
  check(cdbmss_start(&c, fd) == 0);
  for (const auto &[k, d] : pairs)
    check(cdbmss_add(&c, k.data(), k.size(), d.data(), d.size()) == 0);
  check(cdbmss_finish(&c) == 0);
  check(lseek(fd, 0, SEEK_END) == c.offset);

  for (const auto &[k, d] : first) {
    uint32 dlen;
    check(cdb_seek(fd, k.data(), k.size(), &dlen) == 1);
    std::string got(dlen, '\0');
    check(dlen == d.size() && cdb_bread(fd, got.data(), dlen) == 0 && got == d);
    // Neighbours of a present key: one byte more, one byte less, last byte changed.
    for (std::string other : {k + '\0', k.empty() ? std::string("x") : k.substr(1), k + 'x'}) {
      if (!other.empty()) other.back() ^= 1;
      if (first.count(other)) continue;
      uint32 unused;
      check(cdb_seek(fd, other.data(), other.size(), &unused) == 0);
    }
  }
  close(fd);
  return 0;
}
