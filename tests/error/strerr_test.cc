// Built twice: against the library's diagnostics on buffer_2, and with
// VELMO_STRERR_SUBSTDIO against the variant on subfderr that ownpatch uses.
// Both must write the same lines.

#include "error/error.h"
#include "error/strerr.h"
#include "io/buffer.h"
#include "io/subfd.h"
#include "support/fakeop.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VELMO_STRERR_SUBSTDIO
#define Strerr StrerrSubstdio
#define StrerrDie StrerrSubstdioDie
#endif

namespace {

using velmo::test::Script;

// Points the diagnostics' stream at a recording operation on fake fd 2.
class Strerr : public ::testing::Test {
protected:
  void SetUp() override {
    Script::reset_all();
#ifdef VELMO_STRERR_SUBSTDIO
    substdio_fdbuf(&rec_, velmo::test::fake_write, 2, area_, sizeof area_);
    saved_ = subfderr;
    subfderr = &rec_;
#else
    buffer_init(&rec_, velmo::test::fake_write_u, 2, area_, sizeof area_);
    saved_ = buffer_2;
    buffer_2 = &rec_;
#endif
  }
  void TearDown() override {
#ifdef VELMO_STRERR_SUBSTDIO
    subfderr = saved_;
#else
    buffer_2 = saved_;
#endif
  }
  static std::string written() { return Script::at(2).written; }

#ifdef VELMO_STRERR_SUBSTDIO
  substdio rec_, *saved_;
#else
  buffer rec_, *saved_;
#endif
  char area_[64];
};

TEST_F(Strerr, LinesFromTextsAndChain) {
  strerr second = {nullptr, "p", "q", "r"};
  strerr first = {&second, "a", nullptr, "c"};
  struct Case {
    const char *t[6];
    const strerr *chain;
    int err;
    std::string line;
  } cases[] = {
      {{"x: fatal: ", "unable to open ", "f", ": ", nullptr, nullptr},
       &strerr_sys,
       ENOENT,
       "x: fatal: unable to open f: file does not exist\n"},
      {{"x: fatal: ", "unable to open ", "f", ": ", nullptr, nullptr},
       nullptr,
       ENOENT,
       "x: fatal: unable to open f: \n"},
      {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, nullptr, 0, "\n"},
      {{"1", nullptr, "3", nullptr, "5", "6"}, &first, 0, "1356acpqr\n"},
      {{"w: ", nullptr, nullptr, nullptr, nullptr, nullptr}, &strerr_sys, 0, "w: no error\n"},
      {{"w: ", nullptr, nullptr, nullptr, nullptr, nullptr},
       &strerr_sys,
       1000,
       "w: unknown error\n"},
  };
  for (const auto &c : cases) {
    Script::reset_all();
    errno = c.err;
    strerr_warn(c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5], c.chain);
    EXPECT_EQ(written(), c.line);
    EXPECT_EQ(rec_.pos, 0) << "the line is flushed";
  }
}

TEST_F(Strerr, ErrorTextIsTakenBeforeAnyOutput) {
  // The first write fails with another error; the line still carries the
  // error of the moment the diagnostic was asked for.
  Script::at(2).failures = {EBADF};
  std::string long_text(100, 'd'); // longer than the area: a write happens early
  errno = error_acces;
  strerr_warn("x: ", long_text.c_str(), ": ", nullptr, nullptr, nullptr, &strerr_sys);
  EXPECT_STREQ(strerr_sys.text1, "access denied");
  EXPECT_EQ(written(), ": access denied\n") << "the failed piece is lost, the rest follows";
}

TEST_F(Strerr, SysinitFillsTheRecord) {
  strerr_sys.next = &strerr_sys;
  errno = error_nomem;
  strerr_sysinit();
  EXPECT_EQ(strerr_sys.next, nullptr);
  EXPECT_STREQ(strerr_sys.text1, "out of memory");
  EXPECT_STREQ(strerr_sys.text2, "");
  EXPECT_STREQ(strerr_sys.text3, "");
}

// strerr_die in a child whose descriptor 2 is a pipe (or closed); returns
// the exit status and what arrived on the pipe.
std::pair<int, std::string> die_in_child(int status, bool close_stderr) {
  int p[2];
  if (pipe(p)) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (close_stderr)
      close(2);
    else
      dup2(p[1], 2);
    close(p[1]);
    errno = error_noent;
    strerr_die(status, "t: fatal: ", "unable to read ", "g", ": ", nullptr, nullptr, &strerr_sys);
  }
  close(p[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return {WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws), got};
}

TEST(StrerrDie, WritesTheLineAndExitsWithTheStatus) {
  for (int status : {111, 100, 0}) {
    auto [st, out] = die_in_child(status, false);
    EXPECT_EQ(st, status);
    EXPECT_EQ(out, "t: fatal: unable to read g: file does not exist\n");
  }
}

TEST(StrerrDie, ExitsEvenWithDescriptorTwoClosed) {
  auto [st, out] = die_in_child(111, true);
  EXPECT_EQ(st, 111);
  EXPECT_EQ(out, "");
}

} // namespace
