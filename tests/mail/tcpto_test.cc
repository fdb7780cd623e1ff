#include "mail/tcpto.h"
#include "time/now.h"

#include "support/child.h"
#include "support/process.h"
#include "tcpto_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velmo::test;

const std::string A = ip4(192, 0, 2, 1), B = ip4(192, 0, 2, 2), C = ip4(198, 51, 100, 7);

uint32_t ago(long seconds) { return static_cast<uint32_t>(now() - seconds); }

long window() { return (60 + getpid() % 32) * 64; }

// A home directory with queue/lock/, the caller's current directory.
class Tcpto : public ::testing::Test {
protected:
  void SetUp() override {
    mkdir((home / "queue").c_str(), 0755);
    mkdir((home / "queue/lock").c_str(), 0755);
    mkdir((home / "queue/mess").c_str(), 0755);
  }
  void put(const std::string &bytes) { write_file(path, bytes); }
  void put(std::vector<TcptoRecord> rs) {
    rs.resize(64);
    put(table(rs));
  }
  std::string file() { return read_file(path); }
  TcptoRecord at(int i) { return records(file()).at(static_cast<size_t>(i)); }
  bool exists() {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  TempDir home;
  std::string path = home / "queue/lock/tcpto";
  InDir in{home.path()};
};

TEST_F(Tcpto, MissingTableIsEmptyAndNeverCreated) {
  EXPECT_EQ(tcpto(A.data()), 0);
  tcpto_err(A.data(), 1);
  tcpto_err(A.data(), 0);
  EXPECT_FALSE(exists());
  InDir mess("queue/mess");
  EXPECT_EQ(tcpto_clean(), -1);
  EXPECT_FALSE(exists());
}

TEST_F(Tcpto, FirstTimeoutTakesTheFirstFreeRecord) {
  put(std::string(1024, '\0'));
  uint32_t t0 = ago(0);
  EXPECT_EQ(tcpto(A.data()), 0);
  tcpto_err(A.data(), 1);
  TcptoRecord r = at(0);
  EXPECT_EQ(r.ip, A);
  EXPECT_EQ(r.count, 1);
  EXPECT_GE(r.when, t0);
  EXPECT_LE(r.when, ago(0));
  EXPECT_EQ(tcpto(A.data()), 0) << "one timeout is not enough to skip";
  EXPECT_EQ(file().size(), 1024u);

  // Free records are reused in file order, keeping their reserved bytes.
  TcptoRecord busy{B, 3, ago(10)};
  TcptoRecord freed{C, 0, ago(50), std::string("\1\2\3\4\5\6\7", 7)};
  put({busy, busy, freed, {}});
  tcpto(A.data());
  tcpto_err(A.data(), 1);
  TcptoRecord got = at(2);
  EXPECT_EQ(got.ip, A);
  EXPECT_EQ(got.count, 1);
  EXPECT_EQ(got.reserved, freed.reserved);
  EXPECT_EQ(at(0), busy);
  EXPECT_EQ(at(3), TcptoRecord{});
}

TEST_F(Tcpto, TimeoutsCountWhenTwoMinutesApart) {
  struct Case {
    int count;
    long age;
    int want;
    bool renewed;
  } cases[] = {
      {1, 60, 1, false},  {3, 100, 3, false},  {1, 120, 2, true}, {1, 100000, 2, true},
      {9, 500, 10, true}, {10, 200, 10, true}, {0, 10, 1, true}, // a cleared record counts afresh
  };
  for (const auto &c : cases) {
    TcptoRecord other{B, 2, ago(5)};
    TcptoRecord mine{A, c.count, ago(c.age), std::string("abcdefg")};
    put({other, mine});
    uint32_t t0 = ago(0);
    tcpto(A.data());
    tcpto_err(A.data(), 1);
    TcptoRecord r = at(1);
    EXPECT_EQ(r.count, c.want) << c.count << " after " << c.age;
    if (c.renewed)
      EXPECT_GE(r.when, t0) << c.count << " after " << c.age;
    else
      EXPECT_EQ(r.when, mine.when) << c.count << " after " << c.age;
    EXPECT_EQ(r.reserved, mine.reserved);
    EXPECT_EQ(at(0), other);
  }
}

TEST_F(Tcpto, SkipsFromTheSecondTimeoutWithinTheWindow) {
  struct Case {
    int count;
    long age;
    int want;
  } cases[] = {
      {2, 10, 1}, {2, window() - 5, 1}, {2, window() + 5, 0}, {10, window() - 5, 1}, {1, 10, 0},
      {0, 10, 0}, {-3, 10, 0},          {2, -100, 0}, // a time ahead of the clock counts as long
                                                      // past: try the host
  };
  for (const auto &c : cases) {
    put({{C, 5, ago(1)}, {A, c.count, ago(c.age)}});
    EXPECT_EQ(tcpto(A.data()), c.want) << c.count << " after " << c.age;
  }
  put({{C, 5, ago(1)}});
  EXPECT_EQ(tcpto(A.data()), 0) << "unknown address";
}

// Runs check in a child whose process ID leaves the given remainder by 32.
int with_pid_mod32(int want, const std::function<int()> &check) {
  for (int tries = 0; tries < 5000; ++tries) {
    pid_t pid = fork();
    if (pid == -1) return -1;
    if (pid == 0) _exit(getpid() % 32 == want ? check() : 99);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 99)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return -1;
}

TEST_F(Tcpto, WindowFollowsTheProcessId) {
  for (auto [mod, span] : {std::pair{0, 3840L}, std::pair{31, 5824L}}) {
    // Finding such a process may take seconds on a busy machine, so the
    // table is written by the one found, right before it asks.
    int r = with_pid_mod32(mod, [&, span = span] {
      put({{A, 2, ago(span - 5)}, {B, 2, ago(span + 5)}});
      return tcpto(A.data()) * 10 + tcpto(B.data());
    });
    EXPECT_EQ(r, 10) << "pid mod 32 = " << mod << ": skipped just inside " << span
                     << " s, tried just after";
  }
}

TEST_F(Tcpto, SuccessClearsWhatTcptoFound) {
  TcptoRecord mine{A, 3, ago(30), std::string("reserv!")};
  TcptoRecord other{B, 2, ago(5)};
  std::vector<TcptoRecord> full(64, TcptoRecord{C, 4, ago(1)});
  full[0] = other;
  full[7] = mine;
  put(full);

  // Without a preceding tcpto that found it, a success clears nothing.
  tcpto(ip4(203, 0, 113, 9).data());
  tcpto_err(A.data(), 0);
  EXPECT_EQ(at(7), mine);

  EXPECT_EQ(tcpto(A.data()), 1);
  tcpto_err(A.data(), 0);
  TcptoRecord cleared = mine;
  cleared.count = 0;
  EXPECT_EQ(at(7), cleared) << "count 0; address and time stay";
  EXPECT_EQ(tcpto(A.data()), 0);

  // The cleared record is the free one a new address takes.
  std::string D = ip4(203, 0, 113, 10);
  tcpto(D.data());
  tcpto_err(D.data(), 1);
  EXPECT_EQ(at(7).ip, D);
  EXPECT_EQ(at(7).count, 1);
  EXPECT_EQ(at(7).reserved, mine.reserved);

  // Found by tcpto, gone by the time of the success: nothing changes.
  tcpto(D.data());
  put(std::vector<TcptoRecord>(64, TcptoRecord{C, 4, ago(1)}));
  std::string before = file();
  tcpto_err(D.data(), 0);
  EXPECT_EQ(file(), before);
}

TEST_F(Tcpto, FullTableReplacesTheFewestErrorsAndOldestTime) {
  const uint32_t base = ago(100000);
  std::vector<TcptoRecord> rs(64, TcptoRecord{C, 3, ago(100)});
  for (int i = 0; i < 64; ++i) rs[static_cast<size_t>(i)].ip = ip4(10, 9, 8, i);
  rs[10] = {ip4(10, 9, 8, 10), 1, base, std::string("1234567")}; // count 1, oldest: key base + 1024
  rs[20] = {ip4(10, 9, 8, 20), 3, base - 2048};  // count 3: the same key, later in the file
  rs[30] = {ip4(10, 9, 8, 30), 10, base - 9000}; // far older, but many errors
  put(rs);
  tcpto(A.data());
  tcpto_err(A.data(), 1);
  std::vector<TcptoRecord> got = records(file());
  EXPECT_EQ(got[10].ip, A);
  EXPECT_EQ(got[10].count, 1);
  EXPECT_EQ(got[10].reserved, rs[10].reserved);
  for (int i : {20, 30, 0, 63})
    EXPECT_EQ(got[static_cast<size_t>(i)], rs[static_cast<size_t>(i)]) << i;

  tcpto(B.data());
  tcpto_err(B.data(), 1);
  EXPECT_EQ(at(20).ip, B) << "then the other of the two";
  EXPECT_EQ(at(30), rs[30]);
}

TEST_F(Tcpto, OnlyWholeRecordsOfTheFirst1024BytesCount) {
  // 1000 bytes: 62 records; the last 8 bytes hold the start of one more.
  std::vector<TcptoRecord> rs(62, TcptoRecord{C, 4, ago(1)});
  std::string bytes = table(rs) + TcptoRecord{A, 9, ago(1)}.pack().substr(0, 8);
  put(bytes);
  EXPECT_EQ(tcpto(A.data()), 0);
  tcpto_err(A.data(), 1);
  std::string after = file();
  ASSERT_EQ(after.size(), 1000u);
  EXPECT_EQ(after.substr(992), bytes.substr(992));
  EXPECT_EQ(records(after)[0].ip, A) << "replaced among the 62";

  // Records past 1024 bytes are not read, and the bytes there are not touched.
  std::vector<TcptoRecord> big(64);
  big.push_back({A, 9, ago(1)});
  std::string two = table(big) + std::string(2048 - 65 * 16, 'z');
  put(two);
  EXPECT_EQ(tcpto(A.data()), 0);
  tcpto_err(A.data(), 1);
  after = file();
  EXPECT_EQ(after.substr(1024), two.substr(1024));
  EXPECT_EQ(records(after)[0].ip, A);

  // Fewer than 16 bytes: an empty table.
  put(std::string(15, '\0'));
  EXPECT_EQ(tcpto(A.data()), 0);
  tcpto_err(A.data(), 1);
  EXPECT_EQ(file(), std::string(15, '\0'));
}

TEST_F(Tcpto, CleanZeroesTheFirst1024Bytes) {
  std::string junk;
  for (int i = 0; i < 2048; ++i) junk += static_cast<char>(i * 7 + 1);
  put(junk);
  {
    InDir mess("queue/mess");
    EXPECT_EQ(tcpto_clean(), 0);
  }
  std::string after = file();
  EXPECT_EQ(after.substr(0, 1024), std::string(1024, '\0'));
  EXPECT_EQ(after.substr(1024), junk.substr(1024));

  put(std::string(100, 'q'));
  {
    InDir mess("queue/mess");
    EXPECT_EQ(tcpto_clean(), 0);
  }
  EXPECT_EQ(file(), std::string(1024, '\0')) << "a short table is made whole";
}

} // namespace
