// The mapped reader: every record of a key through the cursor, in the
// order of addition; the same answers as cdb_seek on damaged files, mapped
// or read from a pipe; and a database replaced by rename while mapped.

#include "cdb_testing.h"

#include "cdb/cdb.h"
#include "cdb/cdbmap.h"
#include "error/error.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

namespace velmo::test::cdb {
namespace {

// A file's bytes through cdbmap_init: from the file itself (mapped), or
// from a pipe the bytes are written into (read into memory).
class Map {
public:
  enum From { file, pipe };
  Map(const std::string &bytes, From from) {
    if (from == file) {
      write_file(dir_ / "db", bytes);
      int fd = open_read((dir_ / "db").c_str());
      EXPECT_EQ(cdbmap_init(&m_, fd), 0);
      close(fd);
      return;
    }
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    std::thread writer([&] {
      EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(p[1]);
    });
    EXPECT_EQ(cdbmap_init(&m_, p[0]), 0);
    writer.join();
    close(p[0]);
  }
  ~Map() { cdbmap_free(&m_); }
  Map(const Map &) = delete;
  const cdbmap *get() const { return &m_; }

private:
  TempDir dir_;
  cdbmap m_ = {nullptr, 0, 0};
};

struct Found {
  std::vector<std::string> data; // every record, in the order found
  int end = -2;                  // the result that ended the search
  int error = 0;                 // errno after -1
};

// Follows the cursor to its end, and checks that the end stays the end.
Found all(const cdbmap *m, const std::string &key) {
  Found f;
  cdbmap_cursor c = {};
  const char *data;
  uint32 dlen;
  int r;
  while ((r = cdbmap_get(m, key.data(), key.size(), &c, &data, &dlen)) == 1) {
    EXPECT_GE(data, m->map);
    EXPECT_LE(data + dlen, m->map + m->size);
    f.data.emplace_back(data, dlen);
    if (f.data.size() > 10000) break;
  }
  f.end = r;
  f.error = errno;
  EXPECT_EQ(cdbmap_get(m, key.data(), key.size(), &c, &data, &dlen), 0) << "after the end";
  return f;
}

TEST(CdbMap, EveryRecordOfAKeyInTheOrderAdded) {
  std::mt19937 rng(5);
  std::vector<Pair> pairs;
  for (int i = 0; i < 2000; ++i)
    pairs.push_back({random_bytes(rng, 0, 40), random_bytes(rng, 0, 64)});
  for (int i = 0; i < 300; ++i) pairs.push_back({pairs[rng() % pairs.size()].key, "again"});
  std::vector<std::string> same_hash = colliding("", 8);
  for (std::size_t i = 0; i < 6; ++i) {
    pairs.push_back({same_hash[i], "c" + std::to_string(i)});
    pairs.push_back({same_hash[i % 2], ""});
  }
  pairs.push_back({"", ""});
  pairs.push_back({"", "empty key"});
  TempDir dir;
  std::string image = build(dir / "db", pairs);
  std::map<std::string, std::vector<std::string>> want;
  for (const Pair &p : pairs) want[p.key].push_back(p.data);

  for (Map::From from : {Map::file, Map::pipe}) {
    Map m(image, from);
    EXPECT_EQ(m.get()->mapped, from == Map::file ? 1 : 0);
    EXPECT_EQ(m.get()->size, image.size());
    for (const auto &[key, data] : want) {
      Found f = all(m.get(), key);
      EXPECT_EQ(f.data, data) << "key of " << key.size() << " bytes";
      EXPECT_EQ(f.end, 0);
    }
    for (const std::string &key : {same_hash[6], same_hash[7], std::string("absent")})
      EXPECT_EQ(all(m.get(), key).end, 0);
  }
}

TEST(CdbMap, AnEmptyDatabaseHasNoKey) {
  TempDir dir;
  Map m(build(dir / "db", {}), Map::file);
  // "Z" is in table 255, whose header entry is the file's last 8 bytes.
  for (const char *key : {"", "a", "some key", "Z"}) {
    Found f = all(m.get(), key);
    EXPECT_TRUE(f.data.empty());
    EXPECT_EQ(f.end, 0);
  }
}

// Each hand-made file, mapped and read from a pipe, against cdb_seek and
// reading the whole data, and against the answer the row expects.
TEST(CdbMap, DamagedFilesGiveWhatTheDescriptorReaderGives) {
  for (const Hostile &c : hostile_files()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "db", c.file);
    int fd = open_read((dir / "db").c_str());
    Lookup l = lookup(fd, c.key);
    close(fd);
    for (Map::From from : {Map::file, Map::pipe}) {
      Found f = all(Map(c.file, from).get(), c.key);
      if (l.result == 1) {
        ASSERT_FALSE(f.data.empty());
        EXPECT_EQ(f.data[0], l.data);
      } else {
        EXPECT_TRUE(f.data.empty());
        EXPECT_EQ(f.end, c.result);
        EXPECT_EQ(f.end, l.result);
        if (l.result == -1) {
          EXPECT_EQ(f.error, error_proto);
        }
      }
    }
  }
}

// Data that runs past the end of the file is never handed out, first
// record or later. The table's start slot for 'a' is 693 mod 2 = 1.
TEST(CdbMap, DataPastTheEndIsAnError) {
  struct Case {
    const char *what;
    std::string file;
    std::vector<std::string> data;
  } cases[] = {
      {"the first record",
       Image()
           .put(2048, le32(1) + le32(100) + "a")
           .table(2057, 2)
           .put(2057, std::string(8, '\0'))
           .slot(2065, ha, 2048)
           .bytes,
       {}},
      {"a later record",
       Image()
           .record(2048, "a", "x")
           .table(2058, 2)
           .slot(2066, ha, 2048)
           .slot(2058, ha, 2074)
           .put(2074, le32(1) + le32(9) + "a")
           .bytes,
       {"x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Found f = all(Map(c.file, Map::file).get(), "a");
    EXPECT_EQ(f.data, c.data);
    EXPECT_EQ(f.end, -1);
    EXPECT_EQ(f.error, error_proto);
  }
  // What cdb_seek makes of the first: a hit whose data cannot be read.
  TempDir dir;
  write_file(dir / "db", cases[0].file);
  int fd = open_read((dir / "db").c_str());
  uint32 dlen;
  EXPECT_EQ(cdb_seek(fd, "a", 1, &dlen), 1);
  char buf[100];
  EXPECT_EQ(cdb_bread(fd, buf, static_cast<int>(dlen)), -1);
  close(fd);
}

TEST(CdbMap, UnreadableDescriptorsAreRefused) {
  cdbmap m = {"untouched", 9, 0};
  EXPECT_EQ(cdbmap_init(&m, -1), -1);
  EXPECT_EQ(errno, EBADF);
  TempDir dir;
  int fd = open_read(dir.path().c_str());
  EXPECT_EQ(cdbmap_init(&m, fd), -1);
  EXPECT_EQ(errno, EISDIR);
  close(fd);
  EXPECT_STREQ(m.map, "untouched");
  EXPECT_EQ(m.size, 9u);
}

// The process keeps reading the file it mapped; a rename puts the new one
// in place for those that open it afterwards.
TEST(CdbMap, AReplacedDatabaseStaysReadableWhileMapped) {
  TempDir dir;
  build(dir / "db", {{"k", "old"}});
  int fd = open_read((dir / "db").c_str());
  cdbmap old;
  ASSERT_EQ(cdbmap_init(&old, fd), 0);
  close(fd);
  build(dir / "new", {{"k", "new"}, {"other", "x"}});
  ASSERT_EQ(std::rename((dir / "new").c_str(), (dir / "db").c_str()), 0);
  EXPECT_EQ(all(&old, "k").data, std::vector<std::string>{"old"});
  cdbmap_free(&old);
  EXPECT_EQ(old.map, nullptr);
  EXPECT_EQ(old.size, 0u);
  Map now(read_file(dir / "db"), Map::file);
  EXPECT_EQ(all(now.get(), "k").data, std::vector<std::string>{"new"});
}

} // namespace
} // namespace velmo::test::cdb
