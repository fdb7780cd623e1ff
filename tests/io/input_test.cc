// The read side of both stream families against a scripted read operation,
// and the standard input streams.

#include "io/buffer.h"
#include "io/subfd.h"
#include "io/substdio.h"
#include "support/fakeop.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using velmo::test::Script;

namespace {

// These numbers are keys for Script::at and are handed to the fake operations. The adapters' init
// compares against out_fd to choose the direction: 6 gets the write operation, any other number
// the read operation.
constexpr int in_fd = 5, out_fd = 6;

// Gives one stream family the static names that the typed tests call through TypeParam. Buffer
// below offers the same names with unsigned sizes, so a test body compiles against either; a new
// operation has to be added to both.
struct Substdio {
  using Stream = substdio;
  static void init(Stream *s, int fd, char *area, int size) {
    substdio_fdbuf(s, fd == out_fd ? velmo::test::fake_write : velmo::test::fake_read, fd, area,
                   size);
  }
  static int feed(Stream *s) { return substdio_feed(s); }
  static int get(Stream *s, char *b, int n) { return substdio_get(s, b, n); }
  static int bget(Stream *s, char *b, int n) { return substdio_bget(s, b, n); }
  static char *peek(Stream *s) { return substdio_peek(s); }
  static void seek(Stream *s, int n) { substdio_seek(s, n); }
  static int copy(Stream *o, Stream *i) { return substdio_copy(o, i); }
  static int flush(Stream *s) { return substdio_flush(s); }
};

struct Buffer {
  using Stream = buffer;
  static void init(Stream *s, int fd, char *area, unsigned int size) {
    buffer_init(s, fd == out_fd ? velmo::test::fake_write_u : velmo::test::fake_read_u, fd, area,
                size);
  }
  static int feed(Stream *s) { return buffer_feed(s); }
  static int get(Stream *s, char *b, unsigned int n) { return buffer_get(s, b, n); }
  static int bget(Stream *s, char *b, unsigned int n) { return buffer_bget(s, b, n); }
  static char *peek(Stream *s) { return buffer_peek(s); }
  static void seek(Stream *s, unsigned int n) { buffer_seek(s, n); }
  static int copy(Stream *o, Stream *i) { return buffer_copy(o, i); }
  static int flush(Stream *s) { return buffer_flush(s); }
};

// The stream keeps a pointer into area, so both live in the fixture and last for the whole test. A
// test calls open before it touches the stream.
template <typename F> class Input : public ::testing::Test {
protected:
  void SetUp() override { Script::reset_all(); }
  void open(unsigned int size, const std::string &input) {
    // The area is resized before init, because assign may move the storage and init has to see the
    // final address. Only the script's input is replaced here; queued pieces and failures stay as
    // they are.
    area.assign(size, '\0');
    F::init(&s, in_fd, area.data(), size);
    script().input = input;
  }
  // Lists how many bytes each read call asked for, not how many it got. Calls that fail with EINTR
  // are listed too.
  std::vector<long> reads() const {
    std::vector<long> counts;
    for (const auto &c : script().calls) counts.push_back(c.count);
    return counts;
  }
  // Makes a single get call and returns what it gave, which may be fewer than n bytes. End of
  // input and a failed read both come back as an empty string, so tests that need to tell them
  // apart call get themselves.
  std::string take(unsigned int n) {
    std::string out(n, '\0');
    int r = F::get(&s, out.data(), n);
    out.resize(r > 0 ? static_cast<size_t>(r) : 0);
    return out;
  }
  Script &script() const { return Script::at(in_fd); }

  std::vector<char> area;
  typename F::Stream s{};
};

using Families = ::testing::Types<Substdio, Buffer>;
TYPED_TEST_SUITE(Input, Families);

TYPED_TEST(Input, ShortReadMovesToTheEndOfTheArea) {
  this->open(8192, std::string(100, 'x') + "rest");
  this->script().pieces = {100};
  EXPECT_EQ(TypeParam::feed(&this->s), 100);
  EXPECT_EQ(this->s.pos, 100u);
  // While bytes are buffered, size is the offset of the first unread one: 8192 - 100 = 8092. The
  // data therefore ends exactly where the area ends, and peek is the area's start plus size.
  EXPECT_EQ(this->s.size, 8092u);
  EXPECT_EQ(TypeParam::peek(&this->s), this->area.data() + 8092);
  EXPECT_EQ(std::string(this->area.data() + 8092, 100), std::string(100, 'x'));
  EXPECT_EQ(TypeParam::feed(&this->s), 100) << "unread bytes: no read";
  EXPECT_EQ(this->reads(), std::vector<long>{8192});
  TypeParam::seek(&this->s, 100);
  EXPECT_EQ(this->s.size, 8192u) << "all taken: the full area again";
  // The single entry in pieces is used up, so this read again asks for 8192 and gets the four
  // bytes of "rest".
  EXPECT_EQ(TypeParam::feed(&this->s), 4);
  EXPECT_EQ(this->reads(), (std::vector<long>{8192, 8192}));
}

// The read brings 8 of 8 bytes, so the offset 8 - 8 is 0 and nothing has to be moved.
TYPED_TEST(Input, FullReadStaysInPlace) {
  this->open(8, "abcdefgh");
  EXPECT_EQ(TypeParam::feed(&this->s), 8);
  EXPECT_EQ(this->s.size, 0u);
  EXPECT_EQ(TypeParam::peek(&this->s), this->area.data());
  TypeParam::seek(&this->s, 3);
  EXPECT_EQ(std::string(TypeParam::peek(&this->s), 5), "defgh");
}

TYPED_TEST(Input, GetTakesBufferedBytesFirst) {
  this->open(64, "0123456789");
  EXPECT_EQ(this->take(3), "012");
  EXPECT_EQ(this->s.pos, 7u);
  // Seven bytes are left of the ten. A get that finds buffered bytes hands over just those,
  // without topping up to the 20 asked for; only the next call, with the area empty, reads again.
  EXPECT_EQ(this->take(20), "3456789") << "what is buffered, without reading";
  EXPECT_EQ(this->reads(), std::vector<long>{64});
  EXPECT_EQ(this->take(20), "") << "end of input";
  EXPECT_EQ(this->reads().size(), 2u);
}

TYPED_TEST(Input, LargeRequestsBypassTheArea) {
  std::string big(20000, 'q');
  this->open(8192, big);
  std::string dest(10000, '\0');
  // A request at least as large as the area, with nothing buffered, is read straight into the
  // caller's memory with the caller's count.
  EXPECT_EQ(TypeParam::get(&this->s, dest.data(), 10000), 10000);
  EXPECT_EQ(this->reads(), std::vector<long>{10000});
  EXPECT_EQ(this->s.pos, 0u) << "the area stays empty";
  // bget also reads directly here, but asks for no more than the area's size, so 8192 of the
  // remaining 10000 bytes arrive and 1808 are left.
  EXPECT_EQ(TypeParam::bget(&this->s, dest.data(), 10000), 8192);
  EXPECT_EQ(this->reads(), (std::vector<long>{10000, 8192}));
  EXPECT_EQ(this->s.pos, 0u);
  EXPECT_EQ(TypeParam::bget(&this->s, dest.data(), 100), 100) << "small bget goes through the area";
  // The read into the area brought the last 1808 bytes and the caller took 100 of them, so 1708
  // stay buffered.
  EXPECT_EQ(this->s.pos, 1808u - 100u);
}

TYPED_TEST(Input, GetOfZeroFillsTheArea) {
  this->open(16, "abc");
  char c;
  // A request for nothing still triggers a read into the area when it is empty. The result 0
  // therefore does not mean end of input here.
  EXPECT_EQ(TypeParam::get(&this->s, &c, 0), 0);
  EXPECT_EQ(this->reads(), std::vector<long>{16});
  EXPECT_EQ(this->s.pos, 3u) << "the bytes stay buffered";
  EXPECT_EQ(this->take(3), "abc");
}

TYPED_TEST(Input, InterruptedReadsAreRepeated) {
  this->open(16, "hello");
  // Each entry makes one call fail, so feed needs three calls for its five bytes, each asking for
  // the full 16.
  this->script().failures = {EINTR, EINTR};
  EXPECT_EQ(TypeParam::feed(&this->s), 5);
  EXPECT_EQ(this->reads(), (std::vector<long>{16, 16, 16}));
  // This failure is still queued after take(5), which is served from the area. The request for 32
  // bytes exceeds the area of 16, so it reads directly, meets the EINTR and tries again.
  this->script().failures = {EINTR};
  this->script().input = "direct";
  std::string dest(32, '\0');
  EXPECT_EQ(this->take(5), "hello");
  EXPECT_EQ(TypeParam::get(&this->s, dest.data(), 32), 6) << "a direct read is repeated too";
}

TYPED_TEST(Input, FailedReadLosesNothing) {
  this->open(8, "abcdefghij");
  EXPECT_EQ(this->take(3), "abc");
  this->script().failures = {EIO};
  EXPECT_EQ(this->take(5), "defgh") << "buffered bytes need no read";
  auto before = this->s;
  // Cleared so that the EIO checked below can only come from this call.
  errno = 0;
  char c;
  EXPECT_EQ(TypeParam::get(&this->s, &c, 1), -1);
  EXPECT_EQ(errno, EIO);
  // A failed read leaves the record as it was, so the caller may simply call again; the take below
  // then gets the two bytes that follow "defgh".
  EXPECT_EQ(this->s.pos, before.pos);
  EXPECT_EQ(this->s.size, before.size);
  EXPECT_EQ(this->take(8), "ij") << "the next read goes on";
}

TYPED_TEST(Input, EndOfInputIsNotRemembered) {
  this->open(8, "ab");
  // A piece of length 0 makes one read report the end although input is waiting. The second feed
  // must ask the operation again instead of repeating the 0.
  this->script().pieces = {0};
  EXPECT_EQ(TypeParam::feed(&this->s), 0);
  EXPECT_EQ(this->s.size, 8u) << "record unchanged";
  EXPECT_EQ(TypeParam::feed(&this->s), 2);
}

TYPED_TEST(Input, CopyMovesEverything) {
  std::string input;
  for (int i = 0; i < 300; ++i) input += "line " + std::to_string(i) + "\n";
  this->open(7, input);
  // Reads of at most 5 bytes into an area of 7 leave the data at the end of the area, and their
  // ends do not line up with the 16 bytes of the output area.
  this->script().most = 5; // short reads
  std::vector<char> outarea(16);
  typename TypeParam::Stream out{};
  TypeParam::init(&out, out_fd, outarea.data(), 16);
  EXPECT_EQ(TypeParam::copy(&out, &this->s), 0);
  // copy may leave a last piece in the output area, so the comparison needs this flush first.
  EXPECT_EQ(TypeParam::flush(&out), 0);
  EXPECT_EQ(Script::at(out_fd).written, input);
}

// Full pieces go out from the input's area, in the same writes put would
// make; a short piece waits in the output area for the flush.
TYPED_TEST(Input, CopyWritesFullPiecesStraightFromTheInput) {
  this->open(8, "0123456789abcdefxy");
  // The dots show which bytes of the output area were touched. Had a full piece passed through it,
  // its last six bytes would be digits or letters and not dots.
  std::vector<char> outarea(8, '.');
  typename TypeParam::Stream out{};
  TypeParam::init(&out, out_fd, outarea.data(), 8);
  EXPECT_EQ(TypeParam::copy(&out, &this->s), 0);
  std::vector<std::string> writes;
  for (const auto &c : Script::at(out_fd).calls) writes.push_back(c.bytes);
  EXPECT_EQ(writes, (std::vector<std::string>{"01234567", "89abcdef"}));
  EXPECT_EQ(std::string(outarea.data(), 8), "xy......");
  EXPECT_EQ(out.pos, 2u);
  EXPECT_EQ(TypeParam::flush(&out), 0);
  EXPECT_EQ(Script::at(out_fd).written, "0123456789abcdefxy");
}

TYPED_TEST(Input, CopyFailures) {
  std::vector<char> outarea(4);
  typename TypeParam::Stream out{};
  // The output stream is set up once and used for all three parts; open below replaces only the
  // input stream and its script's input.
  TypeParam::init(&out, out_fd, outarea.data(), 4);

  this->open(8, "");
  EXPECT_EQ(TypeParam::copy(&out, &this->s), 0);
  EXPECT_TRUE(Script::at(out_fd).calls.empty()) << "nothing written at end of input";

  this->script().failures = {EIO};
  this->script().input = "abc";
  // copy returns -2 when reading fails and -3 when writing fails, so a caller can tell which side
  // broke.
  EXPECT_EQ(TypeParam::copy(&out, &this->s), -2);
  EXPECT_EQ(errno, EIO);

  this->script().input = "0123456789";
  Script::at(out_fd).failures = {EPIPE};
  EXPECT_EQ(TypeParam::copy(&out, &this->s), -3);
  EXPECT_EQ(errno, EPIPE);
  // All 8 bytes still count as unread after the failed write, so input is consumed only once its
  // bytes have been accepted by the output.
  EXPECT_EQ(this->s.pos, 8u) << "the bytes that could not be written stay unread";
  EXPECT_EQ(std::string(TypeParam::peek(&this->s), 8), "01234567");
}

// The standard input streams: static records over descriptor 0 whose reads
// deliver standard output first. Their read operations are checked on a
// pipe, with the standard output stream pointed at a recording one.
TEST(StandardInput, Records) {
  EXPECT_EQ(subfdin->buf, subfd_inbuf);
  EXPECT_EQ(subfdin->pos, 0);
  EXPECT_EQ(subfdin->size, 8192);
  EXPECT_EQ(subfdin->fd, 0);
  EXPECT_EQ(subfdin->op, subfd_read);
  EXPECT_EQ(sizeof subfd_inbuf, 8192u);
  EXPECT_EQ(buffer_0->buf, buffer_0_space);
  EXPECT_EQ(buffer_0->pos, 0u);
  EXPECT_EQ(buffer_0->size, 8192u);
  EXPECT_EQ(buffer_0->fd, 0);
  EXPECT_EQ(buffer_0->op, buffer_0_read);
  EXPECT_EQ(sizeof buffer_0_space, 8192u);
}

TEST(StandardInput, ReadsFlushStandardOutputFirst) {
  Script::reset_all();
  char outarea[64];
  // Both output streams share outarea. That works because each one is emptied, by a flush that
  // succeeds or fails, before the other is filled.
  substdio sout = SUBSTDIO_FDBUF(velmo::test::fake_write, out_fd, outarea, sizeof outarea);
  buffer bout = BUFFER_INIT(velmo::test::fake_write_u, out_fd, outarea, sizeof outarea);
  substdio *saved_s = subfdout;
  buffer *saved_b = buffer_1;
  // The read operations find standard output through these global pointers, so redirecting them
  // sends the flush to the recording operation. They are put back at the end, since sout and bout
  // live only in this test.
  subfdout = &sout;
  buffer_1 = &bout;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Nine bytes make three reads of three: "in1" for sin, "in2" for bin, and "in3" has to be left
  // in the pipe after the two failing reads.
  ASSERT_EQ(write(p[1], "in1in2in3", 9), 9);
  char inarea[3];
  substdio sin = SUBSTDIO_FDBUF(subfd_read, p[0], inarea, sizeof inarea);
  buffer bin = BUFFER_INIT(buffer_0_read, p[0], inarea, sizeof inarea);

  substdio_puts(subfdout, "prompt> ");
  char got[3];
  EXPECT_EQ(substdio_get(&sin, got, 3), 3);
  EXPECT_EQ(std::string(got, 3), "in1");
  EXPECT_EQ(Script::at(out_fd).written, "prompt> ");
  buffer_puts(buffer_1, "again> ");
  EXPECT_EQ(buffer_get(&bin, got, 3), 3);
  EXPECT_EQ(Script::at(out_fd).written, "prompt> again> ");

  // A failing flush fails the read, and nothing is read.
  substdio_puts(subfdout, "x");
  Script::at(out_fd).failures = {EPIPE};
  errno = 0;
  EXPECT_EQ(substdio_get(&sin, got, 3), -1);
  EXPECT_EQ(errno, EPIPE);
  buffer_puts(buffer_1, "y");
  Script::at(out_fd).failures = {EPIPE};
  EXPECT_EQ(buffer_get(&bin, got, 3), -1);
  // Reads the pipe directly, past both streams. A failed get that had reached the pipe would have
  // taken "in3" already, and this read would then wait for more input.
  ASSERT_EQ(read(p[0], got, 3), 3);
  EXPECT_EQ(std::string(got, 3), "in3") << "the failed reads took nothing";
  close(p[0]);
  close(p[1]);
  subfdout = saved_s;
  buffer_1 = saved_b;
}

} // namespace
