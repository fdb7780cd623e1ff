/*
 * Gives the cdb tests their files and a way to search them. One route computes a file's bytes in
 * memory with a plain reimplementation of the format, another has the library's writer produce a
 * file on disk and reads it back, so a test can compare the two. A third patches bytes at chosen
 * positions to make damaged or unusual files, each paired with the result a search must give.
 * Lookups then run the library's search on an open descriptor and record the result, errno, data
 * and position.
 */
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

// Bytes are taken as unsigned, and the sum wraps at 32 bits. For "Z": 5381 * 33 = 177573, and xor
// with 90 gives 177663, which is table 255 (177663 mod 256).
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

// Builds the value from the highest byte down, the reverse of le32. A position too near the end
// throws from at() instead of reading outside the string.
std::uint32_t at32(const std::string &bytes, std::size_t pos) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(pos + i));
  return v;
}

std::string model(const std::vector<Pair> &pairs) {
  // Holds the header's place, 256 entries of 8 bytes, so that file.size() is already the true
  // position of each record and table as it is appended.
  std::string file(2048, '\0');
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> tables(256);
  for (const Pair &p : pairs) {
    std::uint32_t h = hash(p.key);
    tables[h % 256].push_back({h, static_cast<std::uint32_t>(file.size())});
    file += le32(p.key.size()) + le32(p.data.size()) + p.key + p.data;
  }
  std::string header;
  for (const auto &entries : tables) {
    // Twice as many slots as entries leaves half of them empty, so the probe below must end. A
    // table without entries gets n = 0, and the loop that divides by n is then not entered.
    std::uint32_t n = 2 * entries.size();
    header += le32(file.size()) + le32(n);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots(n);
    for (const auto &e : entries) {
      // The low 8 bits already chose the table, so the start slot comes from the rest. A slot
      // counts as free while its position is 0, which no record can have because records begin at
      // 2048.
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
  // From the first failure on, ok stays false and the remaining writer calls are skipped.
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

// Tries all 65536 two-byte endings of the prefix and returns the first group of equal hashes to
// reach the wanted size. Collisions exist because a small change in the last byte but one moves
// the hash by a multiple of 33, which the final xor can cancel when only the low 8 bits differ.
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

Image &Image::put(std::size_t pos, const std::string &b) {
  // The gap up to pos is filled with zeros, and existing bytes are overwritten in place, so a
  // later put wins over an earlier one.
  if (bytes.size() < pos + b.size()) bytes.resize(pos + b.size());
  bytes.replace(pos, b.size(), b);
  return *this;
}

std::vector<Hostile> hostile_files() {
  // Slots are read ahead in runs: files that end right after the slot the
  // search needs must give what reading slot by slot gives. Eight slots at
  // 2058; the search starts at 693 mod 8 = 5.
  Image ending = Image().record(2048, "a", "x").table(2058, 8).slot(2058 + 5 * 8, 1, 2048);
  Image wrap = ending;
  // With slot 5 already taken by another hash, filling 6 and 7 forces the search past the table's
  // end and back to slot 0 at 2058.
  for (int s = 6; s < 8; ++s) wrap.slot(2058 + s * 8, 1, 2048);
  // Keys of the last table, 255, whose header entry ends at byte 2048: "Z"
  // (hash 177663) starts at slot 1 of 2, "si" (5861631) at slot 0. A file
  // with one record has that table last, its slot 1 the file's last 8 bytes.
  // A 40-byte key whose stored copy the end of the file cuts short: a
  // difference in a whole 32-byte piece before the cut says "not this key";
  // where only the cut piece could differ, the file is broken.
  const std::string k40(40, 'k');
  const std::uint32_t h40 = hash(k40);
  // The single slot at 2048 points to a record right behind it whose head promises a 40-byte key,
  // while the file ends after the stored bytes.
  auto cut_key = [&](const std::string &stored) {
    return Image()
        .table(2048, 1, static_cast<int>(h40 & 255))
        .slot(2048, h40, 2056)
        .put(2056, le32(40) + le32(0) + stored)
        .bytes;
  };
  std::string differs_at_31 = k40.substr(0, 35);
  differs_at_31[31] = 'x';
  return {
      {"no records, a key of the last table", model({}), 0, "", -1, "Z"},
      {"the last slot of the file holds the key", model({{"Z", "z"}}), 1, "z", 2057, "Z"},
      {"the last slot of the file is empty", model({{"si", "s"}}), 0, "", -1, "Z"},
      {"key cut short, its first piece differs at its last byte", cut_key(differs_at_31), 0, "", -1,
       k40},
      {"key cut short, whole first piece equal", cut_key(k40.substr(0, 32) + "xyz"), -1, "", -1,
       k40},
      {"key cut short inside its first piece", cut_key("x" + k40.substr(0, 30)), -1, "", -1, k40},
      {"key cut right after its first piece, which differs", cut_key("x" + k40.substr(1, 31)), 0,
       "", -1, k40},
      {"empty file", "", -1},
      {"shorter than its header", std::string(100, '\0'), -1},
      {"cut inside the header entry", Image().cut(1570).bytes, -1},
      {"table past the end", Image().table(100000, 2).bytes, -1},
      {"slot count that does not fit the file",
       Image().table(2048, 0xffffffffu).slot(2048, 1, 2048).slot(2056, 1, 2048).bytes, -1},
      {"cut inside the slot", Image().table(2048, 2).slot(2056, ha, 2048).cut(2060).bytes, -1},
      {"full table, no empty slot, other hashes",
       Image().table(2048, 2).slot(2048, 1, 2048).slot(2056, 2, 2048).bytes, 0},
      {"full table of matching hashes and other keys",
       Image().table(2064, 2).record(2048, "b", "").slot(2064, ha, 2048).slot(2072, ha, 2048).bytes,
       0},
      {"position 0 with a matching hash",
       Image().table(2048, 2).slot(2048, ha, 0).slot(2056, ha, 0).bytes, 0},
      {"record past the end", Image().table(2048, 2).slot(2056, ha, 900000).bytes, -1},
      {"record cut inside its head",
       Image().table(2048, 2).slot(2048, ha, 2064).slot(2056, ha, 2064).put(2064, "\1\0\0").bytes,
       -1},
      {"record cut inside its key",
       Image().table(2048, 2).slot(2056, ha, 2064).put(2064, le32(1) + le32(0)).bytes, -1},
      {"key length near 2^32",
       Image()
           .table(2064, 2)
           .put(2048, le32(0xffffffffu) + le32(0) + "aaaaaaaa")
           .slot(2072, ha, 2048)
           .bytes,
       0},
      {"key length 2^32 - 1 and a file cut at once",
       Image().table(2048, 2).slot(2056, ha, 2064).put(2064, le32(0xffffffffu) + le32(1)).bytes, 0},
      {"record inside other data",
       Image().table(2064, 2).put(2048, le32(5) + le32(0) + "aaaaa").slot(2072, ha, 2052).bytes, 0},
      {"file ending after the slot that hits", Image(ending).slot(2058 + 6 * 8, ha, 2048).bytes, 1,
       "x", 2057},
      {"file ending after the empty slot",
       Image(ending).put(2058 + 6 * 8, std::string(8, '\0')).bytes, 0},
      {"file ending inside the next slot", Image(ending).put(2058 + 6 * 8, "\0\0\0\0").bytes, -1},
      {"run of slots stopping at the table's end", wrap.slot(2058, ha, 2048).bytes, 1, "x", 2057},
      // Slot positions are 32-bit: a table at 4 GiB - 8 has its slot 1 at 0.
      {"slot positions wrapping at 4 GiB",
       Image().table(0xfffffff8u, 2).put(0, le32(ha) + le32(2048)).record(2048, "a", "x").bytes, 1,
       "x", 2057},
  };
}

Lookup lookup(int fd, const std::string &key) {
  Lookup l;
  // A marker value, so a miss or an error that touches the length is noticed.
  uint32 dlen = 0xdeadbeef;
  errno = 0;
  l.result = cdb_seek(fd, key.data(), key.size(), &dlen);
  // Saved at once, before later calls can change errno.
  l.error = errno;
  if (l.result != 1) {
    EXPECT_EQ(dlen, 0xdeadbeefu) << "the data length is set only on a hit";
    return l;
  }
  // Taken before the data is read, which moves the offset. A hit leaves the descriptor at the
  // data: for key "a" in a record at 2048, that is 2048 + 8 + 1 = 2057.
  l.position = lseek(fd, 0, SEEK_CUR);
  l.data.resize(dlen);
  EXPECT_EQ(cdb_bread(fd, l.data.data(), dlen), 0);
  return l;
}

} // namespace velmo::test::cdb
