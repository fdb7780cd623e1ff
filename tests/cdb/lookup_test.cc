// Lookups: round trips through the writer, collisions, key comparison in
// pieces, the probe path's wrap, hostile files, and cdb_bread.

#include "cdb_testing.h"

#include "cdb/cdb.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test::cdb {
namespace {

// A database file built from pairs, open for reading.
class Db {
public:
  // With raw set, pairs is ignored and bytes becomes the file as it stands. Otherwise the writer
  // builds the file from pairs, and image_ holds what it wrote.
  explicit Db(const std::vector<Pair> &pairs, bool raw = false, const std::string &bytes = "") {
    image_ = raw ? bytes : build(dir_ / "db", pairs);
    if (raw) write_file(dir_ / "db", bytes);
    fd_ = open_read((dir_ / "db").c_str());
    EXPECT_NE(fd_, -1);
  }
  // Db cannot be copied, so this works only because the returned temporary is constructed directly
  // in the caller's variable.
  static Db raw(const std::string &bytes) { return Db({}, true, bytes); }
  // The descriptor is closed before dir_ is destroyed, since members go after the destructor body.
  ~Db() { close(fd_); }
  Db(const Db &) = delete;
  int fd() const { return fd_; }
  const std::string &image() const { return image_; }

private:
  TempDir dir_;
  int fd_ = -1;
  std::string image_;
};

// Record positions of the model's file, first record of each key first.
std::map<std::string, std::pair<std::uint32_t, std::string>>
first_records(const std::vector<Pair> &pairs) {
  std::map<std::string, std::pair<std::uint32_t, std::string>> first;
  std::uint32_t pos = 2048;
  for (const Pair &p : pairs) {
    // insert leaves an existing entry alone, so a repeated key keeps its first position and data,
    // while pos still moves past the repeat.
    first.insert({p.key, {pos, p.data}});
    // Two 4-byte lengths come before key and data: {"x", "1"} at 2048 takes 8 + 1 + 1 bytes, and
    // the next record starts at 2058.
    pos += 8 + p.key.size() + p.data.size();
  }
  return first;
}

void expect_found(int fd, const std::string &key, std::uint32_t record, const std::string &data) {
  Lookup l = lookup(fd, key);
  // A failed ASSERT leaves only this helper, so a caller's loop goes on to its next key.
  ASSERT_EQ(l.result, 1) << "key of " << key.size() << " bytes";
  EXPECT_EQ(l.position, static_cast<long>(record + 8 + key.size()))
      << "stands at the first data byte";
  EXPECT_EQ(l.data, data);
}

TEST(CdbLookup, EveryRecordIsFoundAndAbsentKeysAreNot) {
  std::mt19937 rng(11);
  std::vector<Pair> pairs;
  for (int i = 0; i < 3000; ++i)
    pairs.push_back({random_bytes(rng, 0, 40), random_bytes(rng, 0, 64)});
  for (int i = 0; i < 300; ++i) pairs.push_back({pairs[rng() % pairs.size()].key, "later"});
  std::vector<std::string> same_hash = colliding("", 8);
  // Six of the eight keys with one hash are stored. The other two are looked up as absent below,
  // where only comparing the key bytes can tell them apart.
  for (std::size_t i = 0; i < 6; ++i) pairs.push_back({same_hash[i], "c" + std::to_string(i)});
  Db db(pairs);
  auto first = first_records(pairs);
  for (const auto &[key, rec] : first) expect_found(db.fd(), key, rec.first, rec.second);

  std::vector<std::string> absent{same_hash[6], same_hash[7]};
  for (int i = 0; i < 1000; ++i) absent.push_back(random_bytes(rng, 0, 40));
  // A random key may be short enough to equal a stored one, so those present are skipped.
  for (const std::string &key : absent)
    if (!first.count(key)) {
      EXPECT_EQ(lookup(db.fd(), key).result, 0);
    }
}

TEST(CdbLookup, TheFirstAddedOfOneKeyIsFound) {
  Db db({{"k", "first"}, {"other", "x"}, {"k", "second"}, {"k", "third"}});
  Lookup l = lookup(db.fd(), "k");
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.data, "first");
}

TEST(CdbLookup, TheEmptyKey) {
  Db db({{"x", "1"}, {"", "empty"}});
  expect_found(db.fd(), "", 2048 + 10, "empty");
  Db none(std::vector<Pair>{{"x", "1"}});
  EXPECT_EQ(lookup(none.fd(), "").result, 0);
}

TEST(CdbLookup, AnEmptyDatabaseHasNoKey) {
  Db db({});
  // No table has entries, so each has zero slots and there is no start slot to take modulo the
  // slot count.
  for (const char *key : {"", "a", "some key"}) EXPECT_EQ(lookup(db.fd(), key).result, 0);
}

// Keys with equal hashes and lengths that differ only in their last two
// bytes: the comparison must reach the last piece of each key.
TEST(CdbLookup, KeysAreComparedToTheirLastPiece) {
  for (std::size_t len : {2, 31, 32, 33, 64, 100, 256, 257, 300, 1000}) {
    SCOPED_TRACE(len);
    std::vector<std::string> keys = colliding(std::string(len - 2, 'p'), 3);
    // keys[1] goes in first and takes the earlier slot, so the search for keys[0] must reject it
    // by its last two bytes and go on. Its record takes 8 + len + 6 bytes, which gives the
    // position expected for keys[0].
    std::vector<Pair> pairs{{keys[1], "second"}, {keys[0], "first"}};
    Db db(pairs);
    expect_found(db.fd(), keys[0], 2048 + 8 + len + 6, "first");
    expect_found(db.fd(), keys[1], 2048, "second");
    EXPECT_EQ(lookup(db.fd(), keys[2]).result, 0);
  }
}

// Two keys of table 7 whose search starts at the table's last slot (two
// entries: four slots): the second lands in slot 0.
TEST(CdbLookup, TheProbePathWrapsToSlotZero) {
  std::vector<std::string> keys;
  for (std::uint32_t i = 0; keys.size() < 3; ++i) {
    std::string k = "wrap" + std::to_string(i);
    std::uint32_t h = hash(k);
    // The low 8 bits of the hash choose the table, the rest modulo 4 the start slot. The third key
    // is never stored: its search passes slots 3 and 0 and ends at the empty slot 1.
    if (h % 256 == 7 && (h >> 8) % 4 == 3) keys.push_back(k);
  }
  Db db({{keys[0], "A"}, {keys[1], "B"}});
  // A header entry is 8 bytes, table position then slot count, so table 7's is at 56. A slot is
  // likewise a hash, then a record position 4 bytes on.
  std::uint32_t table = at32(db.image(), 8 * 7);
  ASSERT_EQ(at32(db.image(), 8 * 7 + 4), 4u);
  EXPECT_EQ(at32(db.image(), table + 4), 2048u + 8 + keys[0].size() + 1)
      << "slot 0 holds the second";
  EXPECT_EQ(at32(db.image(), table + 3 * 8 + 4), 2048u) << "slot 3 holds the first";
  EXPECT_EQ(lookup(db.fd(), keys[1]).data, "B");
  EXPECT_EQ(lookup(db.fd(), keys[2]).result, 0);
}

// Hand-made files (cdb_testing.cc), each looked up with its key.
TEST(CdbLookup, HostileFilesGiveTheirAnswer) {
  for (const Hostile &c : hostile_files()) {
    SCOPED_TRACE(c.what);
    Db db = Db::raw(c.file);
    Lookup l = lookup(db.fd(), c.key);
    EXPECT_EQ(l.result, c.result);
    if (c.result == -1) {
      EXPECT_EQ(l.error, EIO);
    }
    if (c.result == 1) {
      EXPECT_EQ(l.data, c.data);
      EXPECT_EQ(l.position, c.position) << "stands at the first data byte";
    }
  }
}

TEST(CdbLookup, DescriptorFailuresKeepTheirErrno) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // A pipe cannot be positioned, hence ESPIPE. Its write end is still open, so a plain read would
  // block instead of failing.
  Lookup l = lookup(p[0], "a");
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, ESPIPE);
  close(p[0]);
  close(p[1]);
  TempDir dir;
  // The header is complete, so the failure below comes from the write-only descriptor and not from
  // a short file.
  write_file(dir / "db", std::string(2048, '\0'));
  int w = open_write((dir / "db").c_str());
  ASSERT_NE(w, -1);
  l = lookup(w, "a");
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, EBADF);
  close(w);
  int d = open_read(dir.path().c_str());
  l = lookup(d, "a");
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, EISDIR);
  close(d);
}

TEST(CdbBread, ReadsNothingForNoLength) {
  char b[1];
  // The invalid descriptor shows that no read is tried for a zero or negative length; with length
  // 1 the same descriptor fails.
  EXPECT_EQ(cdb_bread(-1, b, 0), 0);
  EXPECT_EQ(cdb_bread(-1, b, -5), 0);
  EXPECT_EQ(cdb_bread(-1, b, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(CdbBread, EndOfFileIsEio) {
  TempDir dir;
  write_file(dir / "f", "abc");
  int fd = open_read((dir / "f").c_str());
  char b[4];
  // Three of the four bytes arrive before the end. A read at end of file sets no errno, so EIO has
  // to come from cdb_bread.
  EXPECT_EQ(cdb_bread(fd, b, 4), -1);
  EXPECT_EQ(errno, EIO);
  close(fd);
}

volatile sig_atomic_t alarms;
void on_alarm(int) { alarms = alarms + 1; }

// Bytes that arrive in pieces, with a signal interrupting the wait.
TEST(CdbBread, GathersPiecesAndRepeatsInterruptedReads) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t child = fork();
  if (child == 0) {
    close(p[0]);
    // The alarm is due 50 ms after it is set, well inside this 300 ms wait, so it finds the parent
    // blocked with nothing yet read.
    usleep(300000);
    (void)!write(p[1], "hello ", 6);
    usleep(100000);
    (void)!write(p[1], "world", 5);
    // _exit keeps the forked copy from running the test program's exit handlers or flushing its
    // buffers a second time.
    _exit(0);
  }
  // With this end closed, a child that dies early gives end of file rather than an endless wait.
  close(p[1]);
  struct sigaction sa = {};
  sa.sa_handler = on_alarm; // no SA_RESTART: the read fails with EINTR
  struct sigaction old;
  sigaction(SIGALRM, &sa, &old);
  // The zero interval makes the timer fire once, which the count of alarms below relies on.
  itimerval t = {{0, 0}, {0, 50000}};
  setitimer(ITIMER_REAL, &t, nullptr);
  char b[11];
  EXPECT_EQ(cdb_bread(p[0], b, 11), 0);
  EXPECT_EQ(std::string(b, 11), "hello world");
  EXPECT_EQ(alarms, 1);
  sigaction(SIGALRM, &old, nullptr);
  close(p[0]);
  waitpid(child, nullptr, 0);
}

} // namespace
} // namespace velmo::test::cdb
