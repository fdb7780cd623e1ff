/*
 * Runs the logging functions with descriptor 0 pointed at a temporary file and compares the whole
 * text of that file after the calls. The fixture saves the real descriptor 0 and restores it after
 * each test. Pauses are read from the recorded sleeps, and the on_sleep hook lets a test change
 * the directory tree during one.
 */
#include "mail/alertlog.h"
#include "mail/auto_split.h"
#include "mail/readsubdir.h"
#include "mem/alloc.h"

#include "support/failing_alloc.h"
#include "support/child.h"
#include "sleep_wrap.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using namespace velmo::test;

// Descriptor 0 opened for writing on a file, as the queue manager's log is.
class AlertLog : public ::testing::Test {
protected:
  void SetUp() override {
    saved = dup(0);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(dup2(fd, 0), 0);
    close(fd);
    sleeps.clear();
    on_sleep = nullptr;
  }
  void TearDown() override {
    dup2(saved, 0);
    close(saved);
    on_sleep = nullptr;
  }
  std::string text() { return read_file(path); }

  TempDir d;
  // Initialised from d, so it has to be declared after it.
  std::string path = d / "log";
  int saved = -1;
};

TEST_F(AlertLog, PiecesLeaveAtOnce) {
  log1("one ");
  EXPECT_EQ(text(), "one ");
  log2("two ", "three ");
  EXPECT_EQ(text(), "one two three ");
  log3("a", "", "c\n");
  stralloc sa = {};
  // The count 8 includes the NUL, so logsa has to go by the string's length. The s suffix on the
  // expected text keeps the bytes after the NUL in the same way.
  ASSERT_TRUE(stralloc_copyb(&sa, "with\0nul", 8));
  logsa(&sa);
  alloc_free(sa.data);
  EXPECT_EQ(text(), "one two three ac\nwith\0nul"s);
}

TEST_F(AlertLog, LogsafeMapsUnsafeBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\nb", "a/b"},
      {"tab\there", "tab_here"},
      {"100%", "100_"},
      {"\xc8", "_"},
      {"a b", "a_b"},
      {"\x7f\x01\x1f", "___"},
      {"!~\"#$&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}", "!~\"#$&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}"},
      {"\x80\xff", "__"},
      {"", ""},
  };
  // The log is not emptied between cases, so the expected text grows with each one.
  std::string want;
  for (const auto &c : cases) {
    logsafe(c.in.c_str());
    want += c.out;
    EXPECT_EQ(text(), want) << c.in;
  }
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(AlertLog, LogsafeWaitsOutExhaustion) {
  // Longer than anything logged before, so the work copy has to grow.
  std::string big(100000, 'x');
  velmo::test::AllocFailure fail(0, 1);
  logsafe((big + " y").c_str());
  // The alert comes first and the message follows whole, so the failed allocation was retried
  // after the pause and not skipped.
  EXPECT_EQ(text(), "alert: out of memory, sleeping...\n" + big + "_y");
  EXPECT_EQ(sleeps, (std::vector<unsigned int>{10}));
}

TEST_F(AlertLog, NomemAndPausedirAlertThenSleep) {
  nomem();
  pausedir("todo/4");
  EXPECT_EQ(text(),
            "alert: out of memory, sleeping...\nalert: unable to opendir todo/4, sleeping...\n");
  EXPECT_EQ(sleeps, (std::vector<unsigned int>{10, 10}));
}

TEST_F(AlertLog, PausedirAsTheWalkersCallback) {
  InDir in(d.path());
  mkdir("todo", 0755);
  for (int k = 1; k < auto_split; ++k) mkdir(("todo/" + std::to_string(k)).c_str(), 0755);
  on_sleep = [] { mkdir("todo/0", 0755); }; // the missing subdirectory turns up during the pause
  readsubdir rs;
  readsubdir_init(&rs, "todo", pausedir);
  unsigned long id;
  // readsubdir_next returns 0 at the end of the walk; the guard stops a walk that never gets
  // there.
  for (int guard = 0; guard < 10000 && readsubdir_next(&rs, &id) != 0;) ++guard;
  EXPECT_EQ(text(), "alert: unable to opendir todo/0, sleeping...\n");
  EXPECT_EQ(sleeps, (std::vector<unsigned int>{10}));
}

TEST_F(AlertLog, FailedWritesAreIgnored) {
  // Writing to a descriptor opened read-only fails, so every log call below meets an error.
  int ro = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(ro, 0), 0);
  close(ro);
  log3("a", "b", "c");
  logsafe("d");
  nomem();
  // nomem still pauses once although its alert could not be written.
  EXPECT_EQ(sleeps.size(), 1u);
}

} // namespace
