#ifndef VELMO_TESTS_CDB_CDB_TESTING_H
#define VELMO_TESTS_CDB_CDB_TESTING_H

// Shared pieces of the constant database tests: an independent model of the
// file the writer must produce, key searches, and lookups.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velmo::test::cdb {

struct Pair {
  std::string key;
  std::string data;
};

std::uint32_t hash(const std::string &key);
std::string le32(std::uint32_t v);
std::uint32_t at32(const std::string &bytes, std::size_t pos);

// The file the format implies for these pairs, added in this order, with a
// table of c entries given 2c slots and each entry put in the first free
// slot of its probe path in order of addition.
std::string model(const std::vector<Pair> &pairs);

// Builds path with the writer; returns the file's bytes. Fails the test
// (and returns "") if the writer reports a failure.
std::string build(const std::string &path, const std::vector<Pair> &pairs);

// At least `want` keys made of prefix and two more bytes whose hashes are
// equal in all 32 bits.
std::vector<std::string> colliding(const std::string &prefix, std::size_t want);

std::string random_bytes(std::mt19937 &rng, std::size_t min, std::size_t max);

// Hand-made files for the key 'a': hash 177604, table 196, header entry at
// 1568, start slot 693 mod n.
constexpr std::uint32_t ha = 177604;

struct Image {
  std::string bytes = std::string(2048, '\0');
  Image &put(std::size_t pos, const std::string &b);
  Image &table(std::uint32_t pos, std::uint32_t n, int i = 196) {
    return put(8 * i, le32(pos) + le32(n));
  }
  Image &slot(std::size_t pos, std::uint32_t h, std::uint32_t rec) {
    return put(pos, le32(h) + le32(rec));
  }
  Image &record(std::size_t pos, const std::string &key, const std::string &data) {
    return put(pos, le32(key.size()) + le32(data.size()) + key + data);
  }
  Image &cut(std::size_t length) {
    bytes.resize(length);
    return *this;
  }
};

// A damaged or unusual file and what cdb_seek makes of a key in it ('a'
// unless the row names another): -1 (EIO), 0, or 1 with the data and the
// position after the hit.
struct Hostile {
  const char *what;
  std::string file;
  int result;
  std::string data = "";
  long position = -1;
  std::string key = "a";
};
std::vector<Hostile> hostile_files();

struct Lookup {
  int result = -2;
  int error = 0;      // errno after -1
  std::string data;   // read after a hit
  long position = -1; // file position right after the hit
};

// cdb_seek, then (on a hit) the file position and the data read with cdb_bread.
Lookup lookup(int fd, const std::string &key);

} // namespace velmo::test::cdb

#endif
