// The writer: the exact bytes of small files, agreement with the model on
// many records, the 4 GiB limit, and failures of the descriptor.

#include "cdb_testing.h"

#include "cdb/cdb.h"
#include "cdb/cdbmake.h"
#include "cdb/cdbmss.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test::cdb {
namespace {

// Builds a 2048-byte header of 256 eight-byte entries, each a little-endian table position and a
// slot count of 0. With no records the tables would begin right after the header, hence 2048 as
// the shared position.
std::string header_of(std::uint32_t all_pos) {
  std::string h;
  for (int i = 0; i < 256; ++i) h += le32(all_pos) + le32(0);
  return h;
}

TEST(CdbWriter, NoRecordsGiveTheBareHeader) {
  TempDir dir;
  EXPECT_EQ(build(dir / "db", {}), header_of(2048));
}

TEST(CdbWriter, OneRecordWithOneByteKeyAndData) {
  TempDir dir;
  std::string file = build(dir / "db", {{"a", "b"}});
  // hash('a') = 177604 = 0x2b5c4: table 0xc4 = 196, 2 slots, start slot 0x2b5 mod 2 = 1.
  std::string expect;
  // The record takes 8 bytes of lengths, 1 of key and 1 of data, so the tables start at 2048 + 10
  // = 2058. Empty tables take no room: entries up to 196 point there, and later ones point past
  // its two 8-byte slots, at 2074.
  for (int i = 0; i < 256; ++i) {
    std::uint32_t pos = i <= 196 ? 2058 : 2074;
    expect += le32(pos) + le32(i == 196 ? 2 : 0);
  }
  expect += le32(1) + le32(1) + "ab";
  // Slot 0 stays all zero because a record position of 0 marks a free slot; no record can start
  // inside the header.
  expect += le32(0) + le32(0) + le32(177604) + le32(2048);
  EXPECT_EQ(file, expect);
}

TEST(CdbWriter, EmptyKeyAndEmptyData) {
  TempDir dir;
  std::string file = build(dir / "db", {{"", ""}});
  // Even an empty record has its 8-byte head, so the tables start at 2056. The entry of table 5
  // lies at 5 * 8 = 40.
  ASSERT_EQ(file.size(), 2048u + 8 + 2 * 8);
  // 5381: table 5, start slot 21 mod 2 = 1.
  EXPECT_EQ(file.substr(40, 8), le32(2056) + le32(2));
  EXPECT_EQ(file.substr(2048, 8), le32(0) + le32(0));
  EXPECT_EQ(file.substr(2056), le32(0) + le32(0) + le32(5381) + le32(2048));
}

TEST(CdbWriter, ManyRecordsMatchTheModel) {
  std::mt19937 rng(7);
  std::vector<Pair> pairs;
  for (int i = 0; i < 2000; ++i)
    pairs.push_back({random_bytes(rng, 0, 40), random_bytes(rng, 0, 64)});
  // Repeated keys have equal hashes and compete for the same slots, so the byte comparison also
  // pins the order in which they are placed.
  for (int i = 0; i < 200; ++i)
    pairs.push_back({pairs[rng() % pairs.size()].key, random_bytes(rng, 0, 9)});
  for (const std::string &k : colliding("", 8)) pairs.push_back({k, k});
  TempDir dir;
  EXPECT_EQ(build(dir / "db", pairs), model(pairs));
}

TEST(CdbWriter, LargeRecordsGoThroughTheSmallBuffer) {
  std::mt19937 rng(8);
  std::vector<Pair> pairs{{random_bytes(rng, 5000, 5000), random_bytes(rng, 70000, 70000)},
                          {"k", random_bytes(rng, 1023, 1025)},
                          {random_bytes(rng, 1500, 1500), ""}};
  TempDir dir;
  EXPECT_EQ(build(dir / "db", pairs), model(pairs));
}

// The writer refuses what would carry the file past 4 GiB - 1, before it
// writes any byte of it.
TEST(CdbWriter, RecordsPastTheLimitAreRefused) {
  // A record needs offset + 8 + keylen + datalen to be at most 0xffffffff. The first case meets it
  // exactly: 20 bytes from 0xffffffff - 20. In the third, a 32-bit sum would wrap to 2055 and look
  // harmless, so the check must not rely on such a sum.
  struct Case {
    std::uint32_t offset;
    unsigned int keylen, datalen;
    int result;
  } cases[] = {
      {0xffffffffu - 20, 5, 7, 0},       // ends on the last byte
      {0xffffffffu - 20, 5, 8, -1},      // one byte more
      {2048, 0xffffffffu, 0, -1},        // a key length near 2^32
      {2048, 0, 0xffffffffu - 2048, -1}, // data that alone would pass the limit
      {0xfffffff8u, 0, 0, -1},           // not even a head fits
  };
  TempDir dir;
  // Far shorter than the huge lengths claimed below, so a refusal has to come before any key or
  // data byte is read.
  char bytes[16] = "keykeydatadata!";
  for (const Case &k : cases) {
    SCOPED_TRACE(k.offset);
    // Being static, it carries state from one case to the next; the c.out.pos check relies on
    // cdbmss_start to reset the buffer.
    static cdbmss c;
    int fd = open_trunc((dir / "db").c_str());
    ASSERT_NE(fd, -1);
    ASSERT_EQ(cdbmss_start(&c, fd), 0);
    // Pretends the file is already this long, without writing gigabytes. It has to follow
    // cdbmss_start, which sets the offset itself.
    c.offset = k.offset;
    errno = 0;
    EXPECT_EQ(cdbmss_add(&c, bytes, k.keylen, bytes, k.datalen), k.result);
    if (k.result == -1) {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_EQ(c.offset, k.offset);
      EXPECT_EQ(c.out.pos, 0) << "nothing of a refused record is written";
    } else {
      EXPECT_EQ(c.offset, 0xffffffffu);
    }
    cdbmake_free(&c.maker);
    close(fd);
  }
}

TEST(CdbWriter, TablesPastTheLimitAreRefused) {
  TempDir dir;
  static cdbmss c;
  int fd = open_trunc((dir / "db").c_str());
  ASSERT_NE(fd, -1);
  ASSERT_EQ(cdbmss_start(&c, fd), 0);
  ASSERT_EQ(cdbmss_add(&c, "k", 1, "d", 1), 0);
  // One record needs two slots: 16 bytes of tables.
  c.offset = 0xffffffffu - 15;
  // The 16 bytes would end at 0xffffffff - 15 + 16 = 2^32, one past the limit.
  EXPECT_EQ(cdbmss_finish(&c), -1);
  EXPECT_EQ(errno, EFBIG);
  close(fd);

  fd = open_trunc((dir / "db").c_str());
  ASSERT_EQ(cdbmss_start(&c, fd), 0);
  ASSERT_EQ(cdbmss_add(&c, "k", 1, "d", 1), 0);
  c.offset = 0xffffffffu - 16;
  EXPECT_EQ(cdbmss_finish(&c), 0) << "tables that end on the last byte fit";
  EXPECT_EQ(c.offset, 0xffffffffu);
  close(fd);
}

TEST(CdbWriter, AFullDiskIsReportedByFinishAtTheLatest) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_NE(fd, -1) << "/dev/full is missing";
  static cdbmss c;
  ASSERT_EQ(cdbmss_start(&c, fd), 0);
  int failed = 0;
  // Each record is only 15 bytes and may wait in the buffer, so the write error can surface in an
  // add or not until the finish; both are accepted.
  for (int i = 0; i < 10 && !failed; ++i) failed = cdbmss_add(&c, "key", 3, "data", 4) == -1;
  if (failed)
    cdbmake_free(&c.maker);
  else
    EXPECT_EQ(cdbmss_finish(&c), -1);
  EXPECT_EQ(errno, ENOSPC);

  ASSERT_EQ(cdbmss_start(&c, fd), 0);
  // Too long to stay buffered, so here the add itself has to report the error.
  std::string big(3000, 'x');
  EXPECT_EQ(cdbmss_add(&c, big.data(), big.size(), "", 0), -1) << "a record larger than the buffer";
  EXPECT_EQ(errno, ENOSPC);
  cdbmake_free(&c.maker);
  close(fd);
}

TEST(CdbWriter, StartNeedsASeekableDescriptor) {
  // A pipe cannot seek, and the writer must skip the header's place at the start, since table
  // positions are known only after the records.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  static cdbmss c;
  EXPECT_EQ(cdbmss_start(&c, p[1]), -1);
  EXPECT_EQ(errno, ESPIPE);
  close(p[0]);
  close(p[1]);
}

TEST(CdbWriter, HelpersPackAndHashLikeTheReader) {
  char b[4];
  cdbmake_pack(b, 0x01020304);
  EXPECT_EQ(std::string(b, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(cdb_unpack(b), 0x01020304u);
  // Bytes above 0x7f catch sign extension where char is signed.
  cdbmake_pack(b, 0xfffefdfc);
  EXPECT_EQ(cdb_unpack(b), 0xfffefdfcu);
  // Only the low byte of c may count: 0x1ff must act like 0xff.
  for (unsigned int c : {0u, 0x61u, 0xffu, 0x1ffu, 0xffffffffu}) {
    EXPECT_EQ(cdbmake_hashadd(5381, c), cdb_hashadd(5381, c));
    EXPECT_EQ(cdb_hashadd(0xffffffffu, c), (0xffffffffu * 33u) ^ (c & 255));
  }
  EXPECT_EQ(cdb_hash("", 0), 5381u);
  EXPECT_EQ(cdb_hash("a", 1), 177604u);
  EXPECT_EQ(cdb_hash("\xff\x80", 2), (((5381u * 33) ^ 0xff) * 33) ^ 0x80);
}

} // namespace
} // namespace velmo::test::cdb
