// Line reading from substdio streams over a scripted read operation.

#include "io/getln.h"
#include "support/fakeop.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using velmo::test::Sa;
using velmo::test::Script;

namespace {

constexpr int fd = 9;

// Holds what one getln call left behind: the string and the match flag, 1 for a line that ended in
// the separator and 0 for the rest at the end of input.
struct Line {
  std::string text;
  int match;
  bool operator==(const Line &o) const { return text == o.text && match == o.match; }
};

// Lets gtest print the text and flag of lines that differ.
std::ostream &operator<<(std::ostream &os, const Line &l) {
  return os << "{\"" << l.text << "\", " << l.match << "}";
}

// Every getln result up to and including the first that reports the end.
std::vector<Line> all_lines(const std::string &input, int sep, int area_size,
                            std::vector<size_t> pieces = {}, std::vector<int> failures = {}) {
  // Scripts outlive a call of this function, so what an earlier case left over has to go before
  // the new input is set.
  Script::reset_all();
  Script::at(fd).input = input;
  Script::at(fd).pieces = std::move(pieces);
  Script::at(fd).failures = std::move(failures);
  std::vector<char> area(static_cast<size_t>(area_size));
  substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, fd, area.data(), area_size);
  Sa sa;
  std::vector<Line> out;
  // The limit turns a getln that never reports the end into a failed comparison instead of a hang.
  for (int guard = 0; guard < 10000; ++guard) {
    int match = -1;
    if (getln(&ss, &sa, &match, sep) == -1) {
      // A read error is recorded with match -1, which compares unequal to a whole line and to a
      // last partial one.
      out.push_back({"error", -1});
      break;
    }
    out.push_back({std::string(sa.data, sa.length), match});
    if (match == 1) {
      // The string's area must hold length + 1 bytes for this. The marker is not part of the line
      // and is not counted in length.
      EXPECT_EQ(sa.data[sa.length], 'Z') << "the byte after a whole line";
    }
    if (!match) break;
  }
  return out;
}

// The last entry of each list has match 0. Input that ends in the separator gives an empty one, so
// "a\n\nb\n" yields three matched lines and then {"", 0}; input that stops inside a line gives the
// remainder there.
TEST(Getln, Lines) {
  // With 10000 bytes the line cannot fit the 8192 byte area, so it has to be gathered across a
  // refill.
  std::string longline(10000, 'L');
  struct Case {
    const char *name;
    std::string input;
    int sep;
    int area;
    std::vector<Line> lines;
  } cases[] = {
      {"partial last line", "ab\ncd", '\n', 8192, {{"ab\n", 1}, {"cd", 0}}},
      {"empty input", "", '\n', 8192, {{"", 0}}},
      {"final newline", "a\n\nb\n", '\n', 8192, {{"a\n", 1}, {"\n", 1}, {"b\n", 1}, {"", 0}}},
      {"other separator", "x,y\n,", ',', 8192, {{"x,", 1}, {"y\n,", 1}, {"", 0}}},
      {"NUL separator", std::string("p\0q", 3), 0, 8192, {{std::string("p\0", 2), 1}, {"q", 0}}},
      {"longer than the area", longline + "\nz", '\n', 8192, {{longline + "\n", 1}, {"z", 0}}},
      {"tiny area", "hello\nworld\n", '\n', 1, {{"hello\n", 1}, {"world\n", 1}, {"", 0}}},
      {"lines outgrowing the string's area",
       "a\n" + std::string(100, 'b') + "\nc\n" + std::string(300, 'd') + "\n",
       '\n',
       8192,
       {{"a\n", 1},
        {std::string(100, 'b') + "\n", 1},
        {"c\n", 1},
        {std::string(300, 'd') + "\n", 1},
        {"", 0}}},
  };
  for (const auto &c : cases) EXPECT_EQ(all_lines(c.input, c.sep, c.area), c.lines) << c.name;
}

// Lines read into strings whose areas hold 0, 33 and 40 bytes: each line is
// whole, ends in Z, and never lands past the area (the sanitizer would see it).
TEST(Getln, StringsWithSmallAreas) {
  // With their newlines the lines take 41, 32 and 2 bytes. The first needs 42 with its Z, more
  // than any of the sizes asked for below, so the string must grow while it is read.
  std::string text = std::string(40, 'x') + "\n" + std::string(31, 'y') + "\n" + "z\n";
  for (unsigned int cap : {0u, 33u, 40u}) {
    Script::reset_all();
    Script::at(fd).input = text;
    char area[8192];
    substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, fd, area, sizeof area);
    Sa sa;
    ASSERT_EQ(stralloc_ready(&sa, cap), 1);
    std::string got;
    // match starts at 1 to get into the loop, which ends after the first call that sets it to 0.
    for (int match = 1, guard = 0; match && guard < 10; ++guard) {
      ASSERT_EQ(getln(&ss, &sa, &match, '\n'), 0);
      got += std::string(sa.data, sa.length) + "|";
      if (match) {
        EXPECT_EQ(sa.data[sa.length], 'Z');
      }
    }
    // The last bar belongs to the empty string that the final call returns after "z\n".
    EXPECT_EQ(got, std::string(40, 'x') + "\n|" + std::string(31, 'y') + "\n|z\n||") << cap;
  }
}

TEST(Getln, ShortAndInterruptedReads) {
  std::vector<Line> want = {{"first line\n", 1}, {"second\n", 1}, {"end", 0}};
  // The area of 4 bytes is smaller than every line with a newline, so each of them crosses at
  // least one refill, and the first read is interrupted twice before it delivers.
  EXPECT_EQ(all_lines("first line\nsecond\nend", '\n', 4, {1, 2, 3, 1, 5, 2, 7}, {EINTR, EINTR}),
            want);
}

// Serves "abcdefghij\n" four bytes at a time and fails the third call.
int third_fails(int, char *buf, int len) {
  // The position and the call count are static because the read operation has no argument for
  // them. They are not reset, so the function serves one run over its text.
  static const std::string src = "abcdefghij\n";
  static size_t at = 0;
  static int calls = 0;
  // The failure returns before the position moves, so the fourth call continues at "i" and no byte
  // is skipped.
  if (++calls == 3) {
    errno = EIO;
    return -1;
  }
  // The smallest of four, the room offered and the rest of the text: 4, 4, then 11 - 8 = 3 on the
  // call after the failure. At the end it is 0, which reports end of input.
  int n = static_cast<int>(std::min<size_t>({4, static_cast<size_t>(len), src.size() - at}));
  src.copy(buf, static_cast<size_t>(n), at);
  at += static_cast<size_t>(n);
  return n;
}

TEST(Getln, ErrorKeepsWhatWasRead) {
  char area[4];
  substdio ss = SUBSTDIO_FDBUF(third_fails, 0, area, 4);
  Sa sa;
  // Neither 0 nor 1, so any write to the flag by the failing call would show.
  int match = 7;
  errno = 0;
  EXPECT_EQ(getln(&ss, &sa, &match, '\n'), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(match, 7) << "the flag is not set on failure";
  // The copy is needed because the next getln starts the string afresh and returns only "ij\n".
  std::string before(sa.data, sa.length);
  EXPECT_EQ(before, "abcdefgh") << "bytes that crossed a refill stay in the string";
  // Nothing is lost: reading on gives the rest of the line.
  EXPECT_EQ(getln(&ss, &sa, &match, '\n'), 0);
  EXPECT_EQ(match, 1);
  EXPECT_EQ(before + std::string(sa.data, sa.length), "abcdefghij\n");
}

TEST(Getln2, PieceLiesInTheArea) {
  Script::reset_all();
  Script::at(fd).input = "short\n" + std::string(10000, 'x') + "\n";
  std::vector<char> area(8192);
  substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, fd, area.data(), 8192);
  Sa sa;
  char *piece = nullptr;
  unsigned int len = 0;
  // getln2 gives a line in two parts: the string first, then the piece, which points into the
  // stream's area and so has to be used before the next read overwrites it.
  ASSERT_EQ(getln2(&ss, &sa, &piece, &len, '\n'), 0);
  EXPECT_EQ(sa.length, 0u) << "a line within the area is not copied";
  EXPECT_EQ(std::string(piece, len), "short\n");
  EXPECT_TRUE(piece >= area.data() && piece + len <= area.data() + 8192);

  // An area of 8192 that began with the 6 bytes of "short\n" has room for at most 8186 of the
  // 10001 bytes of this line. Those must be saved in the string before the refill reuses the area.
  ASSERT_EQ(getln2(&ss, &sa, &piece, &len, '\n'), 0);
  EXPECT_EQ(std::string(sa.data, sa.length) + std::string(piece, len),
            std::string(10000, 'x') + "\n");
  EXPECT_GT(sa.length, 0u) << "the part that crossed a refill is in the string";
  EXPECT_EQ(piece[len - 1], '\n');

  // Only the pointer's value is kept, for the comparison below; the bytes it points to belong to
  // the line before.
  char *marker = piece;
  ASSERT_EQ(getln2(&ss, &sa, &piece, &len, '\n'), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(sa.length, 0u);
  EXPECT_EQ(piece, marker) << "at the end the piece pointer is left alone";
}

} // namespace
