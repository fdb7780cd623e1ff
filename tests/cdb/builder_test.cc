// The table builder's memory, seen through this executable's own alloc and
// alloc_free: the peak per record, everything given back on every way out,
// and exhaustion at each allocation.

#include "cdb_testing.h"

#include "cdb/cdb.h"
#include "cdb/cdbmake.h"
#include "cdb/cdbmss.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Ledger {
  std::size_t live = 0, peak = 0;
  long calls = 0, fail_at = 0; // fail_at: the call that fails, 0 for none
} ledger;

// Each area carries its size in front of it.
constexpr std::size_t head = 16;

} // namespace

char *alloc(unsigned int n) {
  if (++ledger.calls == ledger.fail_at) {
    errno = error_nomem;
    return nullptr;
  }
  char *x = static_cast<char *>(std::malloc(head + n));
  if (!x) {
    errno = error_nomem;
    return nullptr;
  }
  *reinterpret_cast<std::size_t *>(x) = n;
  ledger.live += n;
  if (ledger.live > ledger.peak) ledger.peak = ledger.live;
  return x + head;
}

void alloc_free(char *x) {
  x -= head;
  ledger.live -= *reinterpret_cast<std::size_t *>(x);
  std::free(x);
}

namespace velmo::test::cdb {
namespace {

class CdbBuilder : public ::testing::Test {
protected:
  void SetUp() override {
    ledger = Ledger{};
    fd_ = open_trunc((dir_ / "db").c_str());
    ASSERT_NE(fd_, -1);
    ASSERT_EQ(cdbmss_start(&c_, fd_), 0);
  }
  void TearDown() override { close(fd_); }

  // Adds n records with random keys of 8 to 40 bytes; the first failure's result.
  int add(int n) {
    std::mt19937 rng(5);
    for (int i = 0; i < n; ++i) {
      std::string k = random_bytes(rng, 8, 40), d = random_bytes(rng, 8, 64);
      if (cdbmss_add(&c_, k.data(), k.size(), d.data(), d.size()) == -1) return -1;
    }
    return 0;
  }

  TempDir dir_;
  int fd_ = -1;
  static cdbmss c_;
};
cdbmss CdbBuilder::c_;

TEST_F(CdbBuilder, PeakIsAtMost24BytesPerRecordAndAllIsGivenBack) {
  const int n = 200000;
  ASSERT_EQ(add(n), 0);
  ASSERT_EQ(cdbmss_finish(&c_), 0);
  double per_record = static_cast<double>(ledger.peak) / n;
  RecordProperty("peak_bytes_per_record", std::to_string(per_record));
  std::printf("builder peak: %.2f bytes per record\n", per_record);
  EXPECT_LE(per_record, 24.0);
  EXPECT_EQ(ledger.live, 0u);
}

TEST_F(CdbBuilder, AFailedFinishGivesEverythingBack) {
  ASSERT_EQ(add(1000), 0);
  c_.offset = 0xffffffffu - 100; // the tables no longer fit
  EXPECT_EQ(cdbmss_finish(&c_), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(ledger.live, 0u);
}

TEST_F(CdbBuilder, AFailedWriteInFinishGivesEverythingBack) {
  ASSERT_EQ(add(1000), 0);
  close(fd_);
  fd_ = open("/dev/full", O_WRONLY);
  c_.fd = c_.out.fd = fd_;
  EXPECT_EQ(cdbmss_finish(&c_), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(ledger.live, 0u);
}

// Every allocation the writer makes for 5000 records, failed in turn.
TEST_F(CdbBuilder, ExhaustionAtEachAllocationIsReportedAndLeaksNothing) {
  ASSERT_EQ(add(5000), 0);
  ASSERT_EQ(cdbmss_finish(&c_), 0);
  const long all = ledger.calls;
  ASSERT_GE(all, 3) << "chunks, the grouped entries and the slots";
  for (long k = 1; k <= all; ++k) {
    SCOPED_TRACE(k);
    SetUp();
    ledger.fail_at = k;
    int added = add(5000);
    if (added == -1) {
      EXPECT_EQ(errno, error_nomem);
      cdbmake_free(&c_.maker);
    } else {
      EXPECT_EQ(cdbmss_finish(&c_), -1);
      EXPECT_EQ(errno, error_nomem);
    }
    EXPECT_EQ(ledger.live, 0u);
    TearDown();
  }
}

// The builder alone: entries of one hash are laid along the probe path in
// the order they were added.
TEST(CdbBuilderAlone, EntriesOfOneHashKeepTheirOrder) {
  ledger = Ledger{};
  static cdbmake m;
  cdbmake_init(&m);
  const uint32 h = 0x00000603; // table 3; with 8 slots the path starts at 6
  for (uint32 pos : {2048u, 3000u, 4000u}) ASSERT_EQ(cdbmake_add(&m, h, pos, alloc), 1);
  ASSERT_EQ(cdbmake_add(&m, 0x00000103, 5000, alloc), 1); // starts at slot 1
  ASSERT_EQ(cdbmake_split(&m, alloc), 1);
  EXPECT_EQ(m.total, 8u);
  EXPECT_EQ(cdbmake_throw(&m, 777, 0), 0u);
  EXPECT_EQ(cdb_unpack(m.header), 777u);
  EXPECT_EQ(cdbmake_throw(&m, 9000, 3), 8u);
  EXPECT_EQ(cdb_unpack(m.header + 24), 9000u);
  EXPECT_EQ(cdb_unpack(m.header + 28), 8u);
  const uint32 want[8] = {4000, 5000, 0, 0, 0, 0, 2048, 3000};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(m.slots[s].pos, want[s]) << "slot " << s;
  cdbmake_free(&m);
  EXPECT_EQ(ledger.live, 0u);
}

} // namespace
} // namespace velmo::test::cdb
