// The write side of both stream families, checked as exact sequences of
// calls to a scripted write operation.

#include "io/buffer.h"
#include "io/subfd.h"
#include "io/substdio.h"
#include "support/fakeop.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using velmo::test::Script;

namespace {

constexpr int fd = 7;

// Gives the typed tests one set of names for both families. Bytes come as std::string, so their
// count is explicit, while puts, bputs and putsflush take C strings and stop at the NUL.
struct Substdio {
  using Stream = substdio;
  static void init(Stream *s, char *area, int size) {
    substdio_fdbuf(s, velmo::test::fake_write, fd, area, size);
  }
  static int flush(Stream *s) { return substdio_flush(s); }
  static int put(Stream *s, const std::string &b) {
    return substdio_put(s, b.data(), static_cast<int>(b.size()));
  }
  static int bput(Stream *s, const std::string &b) {
    return substdio_bput(s, b.data(), static_cast<int>(b.size()));
  }
  static int putflush(Stream *s, const std::string &b) {
    return substdio_putflush(s, b.data(), static_cast<int>(b.size()));
  }
  static int puts(Stream *s, const char *t) { return substdio_puts(s, t); }
  static int bputs(Stream *s, const char *t) { return substdio_bputs(s, t); }
  static int putsflush(Stream *s, const char *t) { return substdio_putsflush(s, t); }
};

// Same names as Substdio, but with unsigned counts. The buffered forms map to differently named
// functions here: bput to buffer_putalign and bputs to buffer_putsalign.
struct Buffer {
  using Stream = buffer;
  static void init(Stream *s, char *area, unsigned int size) {
    buffer_init(s, velmo::test::fake_write_u, fd, area, size);
  }
  static int flush(Stream *s) { return buffer_flush(s); }
  static int put(Stream *s, const std::string &b) {
    return buffer_put(s, b.data(), static_cast<unsigned int>(b.size()));
  }
  static int bput(Stream *s, const std::string &b) {
    return buffer_putalign(s, b.data(), static_cast<unsigned int>(b.size()));
  }
  static int putflush(Stream *s, const std::string &b) {
    return buffer_putflush(s, b.data(), static_cast<unsigned int>(b.size()));
  }
  static int puts(Stream *s, const char *t) { return buffer_puts(s, t); }
  static int bputs(Stream *s, const char *t) { return buffer_putsalign(s, t); }
  static int putsflush(Stream *s, const char *t) { return buffer_putsflush(s, t); }
};

template <typename F> class Output : public ::testing::Test {
protected:
  void SetUp() override { Script::reset_all(); }
  // Calling this again gives an empty stream over a fresh area, as the table test does for each
  // case. It leaves the script alone, so recorded calls add up until reset_all.
  void open(unsigned int size) {
    area.assign(size, '\0');
    F::init(&s, area.data(), size);
  }
  // The counts of the write calls made so far.
  std::vector<long> writes() const {
    // These are the counts asked for, so a call that fails or writes less than it was given still
    // appears with its full count.
    std::vector<long> counts;
    for (const auto &c : script().calls) counts.push_back(c.count);
    return counts;
  }
  Script &script() const { return Script::at(fd); }
  std::string bytes(size_t n, char c) const { return std::string(n, c); }

  std::vector<char> area;
  typename F::Stream s{};
};

using Families = ::testing::Types<Substdio, Buffer>;
TYPED_TEST_SUITE(Output, Families);

TYPED_TEST(Output, InitialiserSetsAnEmptyStream) {
  this->open(64);
  EXPECT_EQ(this->s.buf, this->area.data());
  EXPECT_EQ(this->s.pos, 0u);
  EXPECT_EQ(this->s.size, 64u);
  EXPECT_EQ(this->s.fd, fd);
}

TYPED_TEST(Output, SmallPutsWaitForTheFlush) {
  this->open(256);
  EXPECT_EQ(TypeParam::flush(&this->s), 0);
  EXPECT_EQ(TypeParam::put(&this->s, ""), 0);
  EXPECT_TRUE(this->writes().empty()) << "empty flush and empty put write nothing";
  EXPECT_EQ(TypeParam::put(&this->s, this->bytes(256, 'a')), 0);
  EXPECT_TRUE(this->writes().empty()) << "exactly filling the area writes nothing";
  EXPECT_EQ(TypeParam::put(&this->s, "b"), 0);
  // The 257th byte does not fit, so the 256 held bytes go out first and the new one starts the
  // area again.
  EXPECT_EQ(this->writes(), std::vector<long>{256});
  EXPECT_EQ(this->s.pos, 1u);
  EXPECT_EQ(TypeParam::flush(&this->s), 0);
  EXPECT_EQ(this->script().written, this->bytes(256, 'a') + "b");
}

TYPED_TEST(Output, PutWriteSequences) {
  // held bytes are put first, then put more in one call; left is what must stay in the area. With
  // 200 of 256 held, 57 bytes miss the 56 free, so 200 are written and 57 kept. Larger data goes
  // out directly in pieces of the area's size, or of 8192 if that is more: 10000 through an area
  // of 256 becomes 8192 and 1808, while 40000 through 16384 becomes two full pieces and 7232 held.
  struct Case {
    unsigned int size, held, put;
    std::vector<long> writes;
    unsigned int left;
  } cases[] = {
      {256, 200, 57, {200}, 57},
      {256, 0, 1000, {1000}, 0},
      {256, 0, 10000, {8192, 1808}, 0},
      {8192, 100, 10000, {100, 8192}, 1808},
      {16384, 0, 40000, {16384, 16384}, 7232},
  };
  for (const auto &c : cases) {
    Script::reset_all();
    this->open(c.size);
    ASSERT_EQ(TypeParam::put(&this->s, this->bytes(c.held, 'h')), 0);
    std::string data;
    // Running digits instead of one repeated letter, so that pieces written out of order would
    // show in the comparison.
    for (unsigned int i = 0; i < c.put; ++i) data.push_back(static_cast<char>('0' + i % 10));
    ASSERT_EQ(TypeParam::put(&this->s, data), 0);
    EXPECT_EQ(this->writes(), c.writes) << c.size << "/" << c.held << "/" << c.put;
    EXPECT_EQ(this->s.pos, c.left);
    ASSERT_EQ(TypeParam::flush(&this->s), 0);
    EXPECT_EQ(this->script().written, this->bytes(c.held, 'h') + data) << "order kept";
  }
}

TYPED_TEST(Output, BufferedPutFillsTheAreaEachTime) {
  this->open(256);
  ASSERT_EQ(TypeParam::bput(&this->s, this->bytes(1000, 'x')), 0);
  // 1000 is 3 * 256 + 232: unlike put, which would write the 1000 bytes in one call, the buffered
  // form copies through the area and keeps the 232.
  EXPECT_EQ(this->writes(), (std::vector<long>{256, 256, 256}));
  EXPECT_EQ(this->s.pos, 232u);
  // 232 + 24 = 256 fills the area without a write; the "z" that follows finds no room and forces
  // the fourth.
  ASSERT_EQ(TypeParam::bput(&this->s, this->bytes(24, 'y')), 0);
  EXPECT_EQ(this->writes().size(), 3u) << "exactly the free space: nothing written";
  ASSERT_EQ(TypeParam::bputs(&this->s, "z"), 0);
  EXPECT_EQ(this->writes().size(), 4u);
}

TYPED_TEST(Output, PutFlushWritesHeldThenGivenBytes) {
  this->open(256);
  ASSERT_EQ(TypeParam::put(&this->s, "12345"), 0);
  ASSERT_EQ(TypeParam::putflush(&this->s, "abcdefghij"), 0);
  // The held bytes and the new ones leave in two separate writes and are not joined, even though
  // all 15 would fit the area.
  EXPECT_EQ(this->writes(), (std::vector<long>{5, 10}));
  EXPECT_EQ(this->s.pos, 0u);
  ASSERT_EQ(TypeParam::puts(&this->s, "p"), 0);
  ASSERT_EQ(TypeParam::putsflush(&this->s, "q"), 0);
  EXPECT_EQ(this->script().written, "12345abcdefghijpq");
}

TYPED_TEST(Output, InterruptedWritesAreRepeated) {
  this->open(64);
  this->script().failures = {EINTR, EINTR};
  ASSERT_EQ(TypeParam::putflush(&this->s, "hello"), 0);
  // Two interrupted calls and the one that succeeds, each offered the whole text, since an
  // interrupted write has taken nothing.
  ASSERT_EQ(this->script().calls.size(), 3u);
  for (const auto &c : this->script().calls) EXPECT_EQ(c.bytes, "hello");
  EXPECT_EQ(this->script().written, "hello");
}

TYPED_TEST(Output, ShortWritesContinueWhereTheyStopped) {
  this->open(64);
  // With 100 bytes accepted per call, 1050 take ten full steps and one of 50. Each call offers all
  // that is left, so the last count is 50.
  this->script().most = 100;
  std::string data(1050, 'w');
  ASSERT_EQ(TypeParam::putflush(&this->s, data), 0);
  EXPECT_EQ(this->script().calls.size(), 11u);
  EXPECT_EQ(this->script().calls.back().count, 50);
  EXPECT_EQ(this->script().written, data);
}

TYPED_TEST(Output, FailuresDropTheBufferedBytes) {
  this->open(64);
  ASSERT_EQ(TypeParam::put(&this->s, "lost"), 0);
  this->script().failures = {EPIPE};
  errno = 0;
  EXPECT_EQ(TypeParam::flush(&this->s), -1);
  EXPECT_EQ(errno, EPIPE);
  // The held bytes are given up even though the write failed. A caller that goes on after an error
  // cannot send them again by flushing, which is why the second flush makes no call.
  EXPECT_EQ(this->s.pos, 0u);
  EXPECT_EQ(TypeParam::flush(&this->s), 0);
  EXPECT_EQ(this->script().calls.size(), 1u) << "the next flush writes nothing";

  this->script().failures = {ETIMEDOUT};
  // 200 bytes do not fit the area of 64, so put has to write and can report the error itself; a
  // put that fits would succeed and leave the error to a later flush.
  EXPECT_EQ(TypeParam::put(&this->s, std::string(200, 'x')), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  this->script().failures = {EIO};
  EXPECT_EQ(TypeParam::bput(&this->s, std::string(200, 'x')), -1);
  EXPECT_EQ(TypeParam::putsflush(&this->s, ""), 0) << "the stream is empty again";
}

// With no room at all, a buffered put writes the bytes directly, as put
// does; it runs in a child with an alarm, since the fault it guards
// against is a loop without end.
TYPED_TEST(Output, BufferedPutWithoutAnAreaWritesDirectly) {
  auto child = [this] {
    // If bput loops, the alarm signal ends the child. That is not an exit with code 0, so the test
    // fails instead of hanging.
    alarm(5);
    this->open(0);
    bool ok = TypeParam::bput(&this->s, "abc") == 0 && TypeParam::bputs(&this->s, "de") == 0 &&
              this->script().written == "abcde" && this->s.pos == 0;
    // The direct write must also pass its failure on, with errno kept.
    this->script().failures = {EIO};
    errno = 0;
    ok = ok && TypeParam::bput(&this->s, "f") == -1 && errno == EIO;
    // The checks are gathered in ok and returned as the exit code, because the child's memory is
    // lost and EXPECT failures recorded there would not reach the parent.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(StandardStreams, WriteToTheirDescriptors) {
  EXPECT_EQ(subfderr->fd, 2);
  EXPECT_EQ(subfderr->size, 256);
  EXPECT_EQ(subfdout->fd, 1);
  EXPECT_EQ(buffer_1->fd, 1);
  EXPECT_EQ(buffer_2->fd, 2);
  // Comparing the operations pins the output streams to the plain system write, with nothing put
  // in between.
  for (auto *s : {subfderr, subfdout}) EXPECT_EQ(s->op, substdio_syswrite);
  for (auto *b : {buffer_1, buffer_2}) EXPECT_EQ(b->op, buffer_syswrite);
}

// A real descriptor: what the streams write reaches the file, in order.
TEST(StandardStreams, SystemWriteReachesTheFile) {
  velmo::test::TempDir dir;
  std::string path = dir / "out";
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  // With 16 bytes of room the 100 x's cannot be buffered, so "first " has to be written ahead of
  // them for the order to hold.
  char area[16];
  substdio ss;
  substdio_fdbuf(&ss, substdio_syswrite, file, area, sizeof area);
  ASSERT_EQ(substdio_puts(&ss, "first "), 0);
  ASSERT_EQ(substdio_put(&ss, std::string(100, 'x').data(), 100), 0);
  // The flush has to come before close, or the last 6 bytes would remain in the area and never
  // reach the file.
  ASSERT_EQ(substdio_putsflush(&ss, " last\n"), 0);
  close(file);
  EXPECT_EQ(velmo::test::read_file(path), "first " + std::string(100, 'x') + " last\n");
}

} // namespace
