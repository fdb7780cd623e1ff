#include "mail/trigger.h"

#include "support/child.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmo::test;

class Trigger : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((home / "lock").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo().c_str(), 0622), 0);
  }
  std::string fifo() const { return home / "lock/trigger"; }

  // Pulls in a child, which dies of SIGALRM should the pull block.
  int pull() {
    return in_child(
               [&] {
                 if (chdir(home.path().c_str()) == -1) return 3;
                 triggerpull();
                 return 0;
               },
               5)
        .status;
  }

  static std::string drain(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  }

  TempDir home;
};

TEST_F(Trigger, NoReaderReturnsAtOnce) {
  EXPECT_EQ(pull(), 0);
  int r = open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(r, -1);
  EXPECT_EQ(drain(r), "");
  close(r);
}

TEST_F(Trigger, MissingFifoIsNoFailure) {
  unlink(fifo().c_str());
  EXPECT_EQ(pull(), 0);
  struct stat st;
  EXPECT_EQ(stat(fifo().c_str(), &st), -1) << "the trigger is never created";
}

TEST_F(Trigger, ReaderGetsOneZeroByte) {
  int r = open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(r, -1);
  EXPECT_EQ(pull(), 0);
  EXPECT_EQ(drain(r), std::string(1, '\0'));
  close(r);
}

// Only a FIFO is written: a regular file at lock/trigger, or a link to
// one, keeps its first byte.
TEST_F(Trigger, AnythingButAFifoIsLeftAlone) {
  struct {
    const char *what;
    bool link;
  } cases[] = {{"a regular file", false}, {"a link to a regular file", true}};
  for (const auto &c : cases) {
    unlink(fifo().c_str());
    std::string target = c.link ? home / "target" : fifo();
    write_file(target, "abc");
    if (c.link) {
      ASSERT_EQ(symlink(target.c_str(), fifo().c_str()), 0);
    }
    EXPECT_EQ(pull(), 0) << c.what;
    EXPECT_EQ(read_file(target), "abc") << c.what;
  }
}

// The queue manager may close the FIFO between the pull's open and its
// write: the pull must not die of SIGPIPE (left at its default here), and
// gives the caller its signal mask back as it was.
TEST_F(Trigger, ReaderGoingAwayRaisesNoSigpipe) {
  pid_t reader = fork();
  ASSERT_NE(reader, -1);
  if (reader == 0) {
    alarm(20);
    for (;;) {
      int r = open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
      if (r != -1) close(r);
    }
  }
  auto result = in_child(
      [&] {
        signal(SIGPIPE, SIG_DFL);
        if (chdir(home.path().c_str()) == -1) return 3;
        sigset_t before, after;
        sigprocmask(SIG_SETMASK, nullptr, &before);
        // Bounded in count and in time: a loaded machine gets fewer tries.
        timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (int i = 0; i < 20000; ++i) {
          triggerpull();
          clock_gettime(CLOCK_MONOTONIC, &now);
          if (now.tv_sec - start.tv_sec >= 3) break;
        }
        sigprocmask(SIG_SETMASK, nullptr, &after);
        return sigismember(&after, SIGPIPE) == sigismember(&before, SIGPIPE) ? 0 : 4;
      },
      15);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(result.status, 0) << "128 + " << SIGPIPE << " is death by SIGPIPE";
}

TEST_F(Trigger, FullPipeDoesNotBlock) {
  int r = open(fifo().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(r, -1);
  int w = open(fifo().c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_NE(w, -1);
  size_t filled = 0;
  char block[4096] = {'f'};
  for (ssize_t n; (n = write(w, block, sizeof block)) > 0 || (n == -1 && errno != EAGAIN);)
    if (n > 0) filled += static_cast<size_t>(n);
  for (ssize_t n; (n = write(w, block, 1)) > 0;) filled += 1;
  ASSERT_GT(filled, 0u);
  EXPECT_EQ(pull(), 0);
  close(w);
  EXPECT_EQ(drain(r).size(), filled) << "a full pipe takes nothing more";
  close(r);
}

} // namespace
