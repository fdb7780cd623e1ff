// Whole-descriptor and whole-file reading.

#include "error/error.h"
#include "io/readclose.h"
#include "support/owned.h"
#include "support/process.h"
#include "unix/open.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using velmo::test::Sa;
using velmo::test::TempDir;
using velmo::test::write_file;

namespace {

// F_GETFD changes nothing and fails on a closed descriptor. The answer holds only until another
// open reuses the number.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Goes by the length, so the bytes need no terminating zero.
std::string text(const stralloc &sa) { return std::string(sa.data, sa.length); }

TEST(Readclose, ReadsEverythingAndCloses) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "entry " + std::to_string(i) + "\n";
  write_file(dir / "f", content);
  // The content is 9890 bytes. A chunk of 1 forces thousands of reads, 3 and 64 leave a short last
  // piece, and 100000 exceeds the whole file. The earlier "previous" must be gone each time.
  for (unsigned int chunk : {1u, 3u, 64u, 100000u}) {
    Sa sa;
    stralloc_copys(&sa, "previous");
    int fd = open_read((dir / "f").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readclose(fd, &sa, chunk), 0);
    EXPECT_EQ(text(sa), content) << "chunk " << chunk;
    EXPECT_FALSE(is_open(fd));
  }
}

TEST(Readclose, AppendingForms) {
  TempDir dir;
  write_file(dir / "f", "tail");
  // With a chunk of 2, the four bytes of "tail" need more than one read, so later pieces must also
  // append.
  for (auto op : {readclose_append, slurpclose}) {
    Sa sa;
    stralloc_copys(&sa, "head:");
    int fd = open_read((dir / "f").c_str());
    EXPECT_EQ(op(fd, &sa, 2), 0);
    EXPECT_EQ(text(sa), "head:tail");
    EXPECT_FALSE(is_open(fd));
  }
}

TEST(Readclose, ReadErrorClosesAndKeepsErrno) {
  TempDir dir;
  for (auto op : {readclose, readclose_append, slurpclose}) {
    Sa sa;
    stralloc_copys(&sa, "kept");
    int fd = open_read(dir.path().c_str()); // a directory opens, but cannot be read
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(op(fd, &sa, 16), -1);
    EXPECT_EQ(errno, error_isdir);
    EXPECT_FALSE(is_open(fd));
    // readclose is left out because it replaces the old content instead of adding to it.
    if (op != readclose) {
      EXPECT_EQ(text(sa), "kept");
    }
  }
}

// A read of 0 bytes returns 0, which looks like the end of the input: a
// chunk of 0 would report success having read nothing.
TEST(Readclose, ChunkOfZeroIsRefused) {
  TempDir dir;
  write_file(dir / "f", "content");
  for (auto op : {readclose, readclose_append, slurpclose}) {
    Sa sa;
    stralloc_copys(&sa, "kept");
    int fd = open_read((dir / "f").c_str());
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(op(fd, &sa, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    // Even a refused call closes the descriptor, so the caller must not close it again.
    EXPECT_FALSE(is_open(fd));
    EXPECT_EQ(text(sa), "kept") << "the string is not touched";
  }
  Sa sa;
  errno = 0;
  EXPECT_EQ(openreadclose((dir / "f").c_str(), &sa, 0), -1);
  EXPECT_EQ(errno, EINVAL);
}

// Has to exist though it does nothing: the default action would kill the process, and an ignored
// signal would not interrupt the read.
void on_alarm(int) {}

TEST(Readclose, InterruptedReadIsRepeated) {
  // In a child: an alarm without restart interrupts the read of a pipe
  // whose writer is still silent; the read is repeated and gets it all.
  pid_t pid = fork();
  if (pid == 0) {
    // Zeroed flags leave out SA_RESTART, so the kernel does not resume the read by itself.
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
    int p[2];
    if (pipe(p)) _exit(1);
    if (fork() == 0) {
      close(p[0]);
      usleep(200000);
      ssize_t w = write(p[1], "late data", 9);
      _exit(w == 9 ? 0 : 1);
    }
    // The reader must drop its own write end, or the pipe would never reach its end and readclose
    // would wait forever.
    close(p[1]);
    struct itimerval it = {};
    // The alarm comes after 50 ms, the data after 200 ms, so the signal normally finds the read
    // still waiting.
    it.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &it, nullptr);
    Sa s;
    int r = readclose(p[0], &s, 64);
    _exit(r == 0 && text(s) == "late data" && !is_open(p[0]) ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The result is 1 for a file read, 0 for a missing one and -1 for other errors.
TEST(Openreadclose, Outcomes) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "full", "abc\ndef");
  Sa sa;
  stralloc_copys(&sa, "before");
  EXPECT_EQ(openreadclose((dir / "missing").c_str(), &sa, 8), 0);
  EXPECT_EQ(text(sa), "before") << "a missing file leaves the string alone";
  EXPECT_EQ(openreadclose((dir / "full").c_str(), &sa, 3), 1);
  EXPECT_EQ(text(sa), "abc\ndef");
  // An empty file differs from a missing one: it gives 1 and empties the string.
  EXPECT_EQ(openreadclose((dir / "empty").c_str(), &sa, 8), 1);
  EXPECT_EQ(text(sa), "");
  stralloc_copys(&sa, "before");
  // "full" is a regular file, so the path fails with ENOTDIR, which is not treated as a missing
  // file.
  EXPECT_EQ(openreadclose((dir / "full/x").c_str(), &sa, 8), -1) << "not a directory";
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(text(sa), "before");
  EXPECT_EQ(openreadclose(dir.path().c_str(), &sa, 8), -1) << "a directory cannot be read";
}

} // namespace
