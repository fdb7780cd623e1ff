#include "cdb_testing.h"

#include "cdb/cdb.h"
#include "cdb/cdbmss.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>

namespace velmo::test::cdb {

std::uint32_t hash(const std::string &key) {
  std::uint32_t h = 5381;
  for (unsigned char c : key) h = (h * 33) ^ c;
  return h;
}

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::uint32_t at32(const std::string &bytes, std::size_t pos) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(pos + i));
  return v;
}

std::string model(const std::vector<Pair> &pairs) {
  std::string file(2048, '\0');
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> tables(256);
  for (const Pair &p : pairs) {
    std::uint32_t h = hash(p.key);
    tables[h % 256].push_back({h, static_cast<std::uint32_t>(file.size())});
    file += le32(p.key.size()) + le32(p.data.size()) + p.key + p.data;
  }
  std::string header;
  for (const auto &entries : tables) {
    std::uint32_t n = 2 * entries.size();
    header += le32(file.size()) + le32(n);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots(n);
    for (const auto &e : entries) {
      std::uint32_t s = (e.first >> 8) % n;
      while (slots[s].second) s = (s + 1) % n;
      slots[s] = e;
    }
    for (const auto &s : slots) file += le32(s.first) + le32(s.second);
  }
  return file.replace(0, 2048, header);
}

std::string build(const std::string &path, const std::vector<Pair> &pairs) {
  static cdbmss c;
  int fd = open_trunc(path.c_str());
  if (fd == -1) {
    ADD_FAILURE() << "open_trunc " << path << ": " << std::strerror(errno);
    return "";
  }
  bool ok = cdbmss_start(&c, fd) == 0;
  for (const Pair &p : pairs)
    ok = ok && cdbmss_add(&c, p.key.data(), p.key.size(), p.data.data(), p.data.size()) == 0;
  ok = ok && cdbmss_finish(&c) == 0;
  close(fd);
  if (!ok) {
    ADD_FAILURE() << "writing " << path << ": " << std::strerror(errno);
    return "";
  }
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes.size(), c.offset);
  return bytes;
}

std::vector<std::string> colliding(const std::string &prefix, std::size_t want) {
  std::map<std::uint32_t, std::vector<std::string>> groups;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      std::string k = prefix + static_cast<char>(a) + static_cast<char>(b);
      auto &g = groups[hash(k)];
      g.push_back(k);
      if (g.size() >= want) return g;
    }
  ADD_FAILURE() << "no " << want << " colliding keys after " << prefix.size() << " bytes";
  return {};
}

std::string random_bytes(std::mt19937 &rng, std::size_t min, std::size_t max) {
  std::string s(std::uniform_int_distribution<std::size_t>(min, max)(rng), '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

Lookup lookup(int fd, const std::string &key) {
  Lookup l;
  uint32 dlen = 0xdeadbeef;
  errno = 0;
  l.result = cdb_seek(fd, key.data(), key.size(), &dlen);
  l.error = errno;
  if (l.result != 1) {
    EXPECT_EQ(dlen, 0xdeadbeefu) << "the data length is set only on a hit";
    return l;
  }
  l.position = lseek(fd, 0, SEEK_CUR);
  l.data.resize(dlen);
  EXPECT_EQ(cdb_bread(fd, l.data.data(), dlen), 0);
  return l;
}

} // namespace velmo::test::cdb
