/*
 * Feeds argument vectors to subgetopt and sgetoptmine and checks the letters, arguments, final
 * index and complaints. The parser keeps its place in global variables, so restart has to run
 * before each new vector. parse turns a whole run into one string for the table, while the Sgetopt
 * fixture points buffer_2 at a buffer whose output is recorded, so that complaints can be compared
 * as text.
 */
#include "io/buffer.h"
#include "support/fakeop.h"
#include "unix/sgetopt.h"
#include "unix/subgetopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velmo::test::Script;

// A mutable argument vector with the null element after the last.
struct Argv {
  // ptrs points into the characters of words, so words must not change afterwards, and a copied
  // Argv would still point into the original's strings.
  explicit Argv(std::vector<std::string> a) : words(std::move(a)) {
    for (auto &w : words) ptrs.push_back(w.data());
    ptrs.push_back(nullptr);
  }
  // Counted from words, which leaves out the null element of ptrs.
  int argc() const { return static_cast<int>(words.size()); }
  char **argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char *> ptrs;
};

// Index 1 passes over the program name, and position 0 means that no word has been entered yet.
// The end value is set again because a test may have changed it.
void restart() {
  subgetoptind = 1;
  subgetoptpos = 0;
  subgetoptdone = -1;
}

// Runs subgetopt to the end and describes every result: the letter, or
// "?x" for a problem with x, with "=arg" when an argument came back, and
// finally "end@IND".
std::string parse(std::vector<std::string> words, const char *opts) {
  Argv a(std::move(words));
  restart();
  std::string out;
  // Bounds the loop, so a parser that stops advancing gives "no end" instead of hanging the test.
  for (int guard = 0; guard < 20; ++guard) {
    int c = subgetopt(a.argc(), a.argv(), opts);
    if (c == subgetoptdone) return out + "end@" + std::to_string(subgetoptind);
    if (c == '?')
      out += std::string("?") + static_cast<char>(subgetoptproblem);
    else
      out += static_cast<char>(c);
    if (subgetoptarg) out += "=" + std::string(subgetoptarg);
    out += " ";
  }
  return out + "no end";
}

// The number after end@ is the index of the first operand. "--" is consumed (2), while a lone "-"
// is itself an operand (1). In "-aofile", a is a plain flag, o takes the rest of the word as its
// argument, and parsing resumes at "-b".
TEST(Subgetopt, Table) {
  struct Case {
    std::vector<std::string> args;
    const char *opts;
    const char *expect;
  } cases[] = {
      {{"p", "-ab", "file"}, "ab", "a b end@2"},
      {{"p", "-a", "-b", "file"}, "ab", "a b end@3"},
      {{"p", "-ofile"}, "o:", "o=file end@2"},
      {{"p", "-o", "file", "x"}, "o:", "o=file end@3"},
      {{"p", "-o", "-x"}, "o:", "o=-x end@3"},
      {{"p", "-o"}, "o:", "?o end@2"},
      {{"p", "-aofile", "-b"}, "abo:", "a o=file b end@3"},
      {{"p", "-x", "file"}, "ab", "?x end@2"},
      {{"p", "-xb"}, "ab", "?x b end@2"},
      {{"p", "--", "-a"}, "a", "end@2"},
      {{"p", "--all", "-a"}, "a", "end@2"},
      {{"p", "-", "-a"}, "a", "end@1"},
      {{"p", "file", "-a"}, "a", "end@1"},
      {{"p"}, "a", "end@1"},
      {{"p", "-:"}, "a:", "?: end@2"},        // ':' after a letter is not an option
      {{"p", "-b"}, "a:b", "b end@2"},        // one ':' skipped after a mismatch
      {{"p", "-\xe9"}, "\xe9", "\xe9 end@2"}, // high bytes compare as bytes
  };
  for (const auto &c : cases) {
    std::string args;
    for (const auto &w : c.args) args += w + " ";
    EXPECT_EQ(parse(c.args, c.opts), c.expect) << args << "/ " << c.opts;
  }
}

// As a signed char this byte would be -1, the same as subgetoptdone, and the option would look
// like the end. It has to come back as 255.
TEST(Subgetopt, HighByteIsNotTheEndValue) {
  Argv a({"p", "-\xff"});
  restart();
  EXPECT_EQ(subgetopt(a.argc(), a.argv(), "\xff"), 0xff);
}

TEST(Subgetopt, MissingArgumentLeavesArgNull) {
  Argv a({"p", "-o"});
  restart();
  EXPECT_EQ(subgetopt(a.argc(), a.argv(), "o:"), '?');
  EXPECT_EQ(subgetoptproblem, 'o');
  EXPECT_EQ(subgetoptarg, nullptr);
  EXPECT_EQ(subgetoptind, 2);
}

TEST(Subgetopt, ArgcBoundsTheVector) {
  // Elements past argc are never looked at, null-terminated or not.
  Argv a({"p", "-o", "file"});
  restart();
  // The vector does hold "file", but an argc of 2 puts it out of reach, so the argument counts as
  // missing.
  EXPECT_EQ(subgetopt(2, a.argv(), "o:"), '?');
  restart();
  EXPECT_EQ(subgetopt(1, a.argv(), "o:"), -1);
  restart();
  // A null vector ends the parse at once, whatever argc says.
  EXPECT_EQ(subgetopt(3, nullptr, "o:"), -1);
}

TEST(Subgetopt, DoneValueIsTheCallersChoice) {
  Argv a({"p", "x"});
  restart();
  subgetoptdone = 0;
  EXPECT_EQ(subgetopt(a.argc(), a.argv(), "a"), 0);
  EXPECT_EQ(subgetopt(a.argc(), a.argv(), "a"), 0) << "calling again re-examines the operand";
  EXPECT_EQ(subgetoptind, 1);
  subgetoptdone = -1;
}

class Sgetopt : public ::testing::Test {
protected:
  void SetUp() override {
    Script::reset_all();
    // Complaints go to descriptor 2 of the fake write, where the tests read them from
    // Script::at(2).
    buffer_init(&rec_, velmo::test::fake_write_u, 2, area_, sizeof area_);
    saved_ = buffer_2;
    buffer_2 = &rec_;
    // With no name chosen, the complaint uses argv[0] after its last slash: "/usr/bin/tool" gives
    // "tool".
    sgetoptprogname = nullptr;
    sgetopterr = 1;
    restart();
  }
  void TearDown() override { buffer_2 = saved_; }
  std::string run_all(std::vector<std::string> words, const char *opts) {
    Argv a(std::move(words));
    std::string results;
    for (int guard = 0; guard < 10; ++guard) {
      int c = sgetoptmine(a.argc(), a.argv(), opts);
      // Relies on the end value of -1 that restart has set.
      if (c == -1) break;
      results += static_cast<char>(c);
    }
    return results;
  }
  buffer rec_, *saved_;
  char area_[256];
};

// A bad letter does not end the word: "-xa" gives '?' for x, with one complaint, and then a.
TEST_F(Sgetopt, Complaints) {
  struct Case {
    std::vector<std::string> args;
    const char *opts;
    const char *results;
    const char *complaint;
  } cases[] = {
      {{"/usr/bin/tool", "-o"}, "o:", "?", "tool: option requires an argument -- o\n"},
      {{"tool", "-x", "file"}, "ab", "?", "tool: illegal option -- x\n"},
      {{"dir/tool", "-xa"}, "a", "?a", "tool: illegal option -- x\n"},
      {{"tool", "-ab"}, "ab", "ab", ""},
  };
  for (const auto &c : cases) {
    SetUp();
    EXPECT_EQ(run_all(c.args, c.opts), c.results) << c.args[1];
    EXPECT_EQ(Script::at(2).written, c.complaint) << c.args[1];
  }
}

TEST_F(Sgetopt, NullProgramNameAndChosenName) {
  Argv a({"x", "-q"});
  // argc stays 2, since it is counted from words; only the program name is gone, and the complaint
  // starts at the colon.
  a.ptrs[0] = nullptr;
  EXPECT_EQ(sgetoptmine(a.argc(), a.argv(), "a"), '?');
  EXPECT_EQ(Script::at(2).written, ": illegal option -- q\n");

  SetUp();
  sgetoptprogname = "mine";
  Argv b({"/bin/other", "-q"});
  sgetoptmine(b.argc(), b.argv(), "a");
  EXPECT_EQ(Script::at(2).written, "mine: illegal option -- q\n");
}

TEST_F(Sgetopt, SilentWhenErrorsAreOff) {
  sgetopterr = 0;
  // One unknown letter and one missing argument: both still return '?', but nothing is written.
  EXPECT_EQ(run_all({"tool", "-x", "-o"}, "o:"), "??");
  EXPECT_EQ(Script::at(2).written, "");
  EXPECT_TRUE(Script::at(2).calls.empty());
}

} // namespace
