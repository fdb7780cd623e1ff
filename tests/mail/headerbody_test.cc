/*
 * Checks how headerbody splits a message into header fields and body lines. Each test loads a
 * message into the scripted source for one descriptor, reads it through a substdio stream and
 * compares the recorded callbacks in order. In that record F marks a field, E the end of the
 * header and B a body line. The source and the record outlive a run, so both are reset before the
 * next one.
 */
#include "mail/headerbody.h"

#include "source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using velmo::test::calls;
using velmo::test::source;
using Calls = std::vector<std::string>;

struct Split {
  int result;
  Calls calls;
  int ends;
};

// Runs headerbody over input through a stream with the given area, its
// reads moving at most `most` bytes.
Split split(const std::string &input, int area = 8192, std::size_t most = ~std::size_t{0}) {
  auto &src = source(3);
  // Clears the settings and counts left by an earlier run, since source(3) hands back the same
  // object each time.
  src = {};
  src.data = input;
  src.most = most;
  calls().clear();
  std::vector<char> buf(area);
  substdio ss;
  substdio_fdbuf(&ss, velmo::test::source_read, 3, buf.data(), area);
  int r =
      headerbody(&ss, velmo::test::on_field, velmo::test::on_header_end, velmo::test::on_body_line);
  return {r, calls(), src.ends};
}

struct Case {
  const char *name;
  std::string input;
  Calls expected;
};

void check(const std::vector<Case> &cases) {
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same calls must come out however the bytes arrive: in large reads, in reads of at most 3
    // bytes, or one byte at a time, where every line is split between reads.
    for (auto [area, most] : {std::pair{8192, ~std::size_t{0}}, std::pair{16, std::size_t{3}},
                              std::pair{1, std::size_t{1}}}) {
      Split s = split(c.input, area, most);
      EXPECT_EQ(s.result, 0);
      EXPECT_EQ(s.calls, c.expected) << "area " << area;
      EXPECT_EQ(s.ends, 1) << "the input's end is read once";
    }
  }
}

// The expected lists follow a few rules. E comes once, even for empty input, and a body starts
// with an empty line "B\n", supplied when the input has none: "hello\n" gives E, "B\n",
// "Bhello\n". A "From " line in the header is delivered as an MBOX-Line field, and a last line
// without a newline gets one.
TEST(Headerbody, Cases) {
  check({
      {"empty input", "", {"E"}},
      {"header only", "A: 1\nB: 2\n", {"FA: 1\n", "FB: 2\n", "E"}},
      {"header and body",
       "A: 1\nB: 2\n\nbody\n\n",
       {"FA: 1\n", "FB: 2\n", "E", "B\n", "Bbody\n", "B\n"}},
      {"continuation with tab", "A: 1\n\tmore\n", {"FA: 1\n\tmore\n", "E"}},
      {"continuation with space, then more fields",
       "A: 1\n x\n  y\nB: 2\n\nb\n",
       {"FA: 1\n x\n  y\n", "FB: 2\n", "E", "B\n", "Bb\n"}},
      {"From line first",
       "From x@y Mon Jan 1\nA: 1\n\nb\n",
       {"FMBOX-Line: From x@y Mon Jan 1\n", "FA: 1\n", "E", "B\n", "Bb\n"}},
      {"From line in the middle, continued",
       "A: 1\nFrom x\n cont\nB: 2\n",
       {"FA: 1\n", "FMBOX-Line: From x\n cont\n", "FB: 2\n", "E"}},
      {"From with a colon is a field", "From: a@b\n\n", {"FFrom: a@b\n", "E", "B\n"}},
      {"quoted From line ends the header", ">From x\n", {"E", "B\n", "B>From x\n"}},
      {"rejected line starts the body",
       "A: 1\nnot a field\nC: 3\n",
       {"FA: 1\n", "E", "B\n", "Bnot a field\n", "BC: 3\n"}},
      {"body without header", "hello\n", {"E", "B\n", "Bhello\n"}},
      {"blank first line", "\nbody\n", {"E", "B\n", "Bbody\n"}},
      {"first line indented", " x: y\nA: 1\n", {"E", "B\n", "B x: y\n", "BA: 1\n"}},
      {"last header line without newline", "A: 1\nB: 2", {"FA: 1\n", "FB: 2\n", "E"}},
      {"last continuation without newline", "A: 1\n x", {"FA: 1\n x\n", "E"}},
      {"last body line without newline", "A: 1\n\nx", {"FA: 1\n", "E", "B\n", "Bx\n"}},
      {"blanks before the colon", "Subject : hi\n", {"FSubject : hi\n", "E"}},
      {"continuation lines in the body stay lines",
       "A: 1\n\n b\n",
       {"FA: 1\n", "E", "B\n", "B b\n"}},
  });
}

TEST(Headerbody, RealWorldShapes) {
  // Each of the big field's two lines carries 1048576 of these bytes, 128 times the largest stream
  // area, so the field has to be gathered over many reads.
  std::string big(1 << 20, 'a');
  check({
      {"folded fields",
       "Received: from a.example (a.example [192.0.2.1])\n\tby b.example with ESMTP id 1;\n"
       "\tMon, 1 Jan 2024 00:00:00 +0000\nSubject: a long\n subject\nTo: x@y\n\nHi\n",
       {"FReceived: from a.example (a.example [192.0.2.1])\n\tby b.example with ESMTP id 1;\n"
        "\tMon, 1 Jan 2024 00:00:00 +0000\n",
        "FSubject: a long\n subject\n", "FTo: x@y\n", "E", "B\n", "BHi\n"}},
      {"mailbox separator and quoted body",
       "From alice@example.org Thu Jan  1 00:00:00 1970\nReturn-Path: <alice@example.org>\n"
       "\n>From the start\nFrom here\n",
       {"FMBOX-Line: From alice@example.org Thu Jan  1 00:00:00 1970\n",
        "FReturn-Path: <alice@example.org>\n", "E", "B\n", "B>From the start\n", "BFrom here\n"}},
      {"CRLF line ends: the CR line is no blank line",
       "Subject: hi\r\nTo: a\r\n\r\nbody\r\n",
       {"FSubject: hi\r\n", "FTo: a\r\n", "E", "B\n", "B\r\n", "Bbody\r\n"}},
      {"a 1 MB field",
       "X-Big: " + big + "\n " + big + "\nY: 1\n\n",
       {"FX-Big: " + big + "\n " + big + "\n", "FY: 1\n", "E", "B\n"}},
  });
}

TEST(Headerbody, ReadErrorStops) {
  for (int good : {0, 1, 3, 5}) {
    SCOPED_TRACE(good);
    auto &src = source(4);
    src = {};
    src.data = "A: 1\nB: 2\n\nline 1\nline 2\n";
    src.most = 5;
    src.fail_after = good;
    calls().clear();
    char buf[8];
    substdio ss;
    substdio_fdbuf(&ss, velmo::test::source_read, 4, buf, sizeof buf);
    errno = 0;
    EXPECT_EQ(headerbody(&ss, velmo::test::on_field, velmo::test::on_header_end,
                         velmo::test::on_body_line),
              -1);
    EXPECT_EQ(errno, EIO);
    // Only what was read whole before the failure was delivered.
    Calls all = {"FA: 1\n", "FB: 2\n", "E", "B\n", "Bline 1\n", "Bline 2\n"};
    // How many calls arrive depends on where the failure falls, so the test asks for a prefix of
    // the full list. The size is asserted first because a longer record would carry begin() +
    // size() past the end of all.
    ASSERT_LE(calls().size(), all.size());
    EXPECT_EQ(calls(), Calls(all.begin(), all.begin() + calls().size()));
  }
}

// The second message is shorter than the first, so a string that kept its old length would show
// leftover text in the second record.
TEST(Headerbody, StringsAreReusedAcrossMessages) {
  EXPECT_EQ(split("A: a long first field\n\nfirst body line\n").result, 0);
  Split s = split("B: 2\n\nx\n");
  EXPECT_EQ(s.calls, (Calls{"FB: 2\n", "E", "B\n", "Bx\n"}));
}

} // namespace
