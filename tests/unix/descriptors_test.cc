/*
 * Checks the wrappers for opening, seeking, locking, copying and moving descriptors against real
 * files, FIFOs and pipes. The file tests work in temporary directories and look at results through
 * plain system calls. The lock tests fork helper processes that report through pipes, and closing
 * a pipe end is the signal that lets a lock holder go.
 */
#include "error/error.h"
#include "support/process.h"
#include "unix/fd.h"
#include "unix/lock.h"
#include "unix/open.h"
#include "unix/seek.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using velmo::test::read_file;
using velmo::test::TempDir;
using velmo::test::write_file;

// Permission bits only, without the file type; 0 when the path cannot be examined.
mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) ? 0 : st.st_mode & 07777;
}

int flags_of(int fd) { return fcntl(fd, F_GETFL); }

class Open : public ::testing::Test {
protected:
  // With a mask of 0 the mode of a new file is exactly what the wrapper asked for. Under 022 a
  // request for 0666 would look the same as 0644. The mask belongs to the whole process, so
  // TearDown puts it back.
  void SetUp() override { old_mask_ = umask(0); }
  void TearDown() override { umask(old_mask_); }
  TempDir dir;
  mode_t old_mask_;
};

TEST_F(Open, FlagsAndCreationModes) {
  write_file(dir / "existing", "content");
  struct Case {
    const char *name;
    int (*op)(const char *);
    int flags; // access mode and the flags that stay visible
    // 0 means the function must not create the file; such a case is then repeated on the existing
    // file to check its flags.
    mode_t created;
  } cases[] = {
      {"read", open_read, O_RDONLY | O_NONBLOCK, 0},
      {"write", open_write, O_WRONLY | O_NONBLOCK, 0},
      {"trunc", open_trunc, O_WRONLY | O_NONBLOCK, 0644},
      {"append", open_append, O_WRONLY | O_NONBLOCK | O_APPEND, 0600},
      {"excl", open_excl, O_WRONLY, 0644},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / (std::string("new-") + c.name);
    int fd = c.op(path.c_str());
    if (c.created) {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(mode_of(path), c.created);
      // F_GETFL may report further flags that depend on the system, so only these are compared.
      // For excl this also checks that O_NONBLOCK is absent.
      EXPECT_EQ(flags_of(fd) & (O_ACCMODE | O_NONBLOCK | O_APPEND), c.flags);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1) << "never creates";
      EXPECT_EQ(errno, error_noent);
      EXPECT_NE(access(path.c_str(), F_OK), 0);
      fd = c.op((dir / "existing").c_str());
      ASSERT_GE(fd, 0);
      EXPECT_EQ(flags_of(fd) & (O_ACCMODE | O_NONBLOCK | O_APPEND), c.flags);
      close(fd);
      EXPECT_EQ(read_file(dir / "existing"), "content") << "never truncates";
    }
  }
}

TEST_F(Open, TruncEmptiesAndKeepsMode) {
  write_file(dir / "f", "old content");
  chmod((dir / "f").c_str(), 0640);
  int fd = open_trunc((dir / "f").c_str());
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(read_file(dir / "f"), "");
  EXPECT_EQ(mode_of(dir / "f"), 0640u);
}

TEST_F(Open, ExclRefusesAnExistingPath) {
  write_file(dir / "f", "keep");
  EXPECT_EQ(open_excl((dir / "f").c_str()), -1);
  EXPECT_EQ(errno, error_exist);
  EXPECT_EQ(read_file(dir / "f"), "keep");
}

TEST_F(Open, AppendWritesLandAtTheEnd) {
  write_file(dir / "f", "abc");
  int fd = open_append((dir / "f").c_str());
  ASSERT_GE(fd, 0);
  // The seek must have no effect: append mode moves to the end before each write. Without it the
  // file would read "dbc".
  lseek(fd, 0, SEEK_SET);
  ASSERT_EQ(write(fd, "d", 1), 1);
  close(fd);
  EXPECT_EQ(read_file(dir / "f"), "abcd");
}

TEST_F(Open, FifoWithoutPeer) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Both return at once; a blocking open would hang the test here.
  EXPECT_EQ(open_write((dir / "fifo").c_str()), -1);
  EXPECT_EQ(errno, ENXIO);
  // This reader must stay open while the write side is tried again, or that open would fail with
  // ENXIO too.
  int r = open_read((dir / "fifo").c_str());
  EXPECT_GE(r, 0);
  int w = open_write((dir / "fifo").c_str());
  EXPECT_GE(w, 0) << "with a reader the write side opens";
  close(w);
  close(r);
}

TEST(Seek, PositionsAndFailures) {
  TempDir dir;
  write_file(dir / "f", "0123456789abcdef");
  int fd = open_read((dir / "f").c_str());
  ASSERT_GE(fd, 0);
  char buf[10];
  ASSERT_EQ(read(fd, buf, 10), 10);
  EXPECT_EQ(seek_cur(fd), 10u);
  EXPECT_EQ(seek_end(fd), 0);
  EXPECT_EQ(seek_cur(fd), 16u);
  EXPECT_EQ(seek_set(fd, 3), 0);
  EXPECT_EQ(seek_cur(fd), 3u);
  // The position is above 4294967296, so a 32-bit offset type anywhere in the wrappers would show
  // up here. Seeking past the end does not change the file's size.
  EXPECT_EQ(seek_set(fd, 5000000000UL), 0) << "beyond the end, beyond 32 bits";
  EXPECT_EQ(seek_cur(fd), 5000000000UL);
  close(fd);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(seek_set(p[0], 0), -1);
  EXPECT_EQ(seek_end(p[0]), -1);
  // seek_cur returns the position itself, so failure is the value -1 converted to seek_pos and not
  // a separate status.
  EXPECT_EQ(seek_cur(p[0]), static_cast<seek_pos>(-1));
  EXPECT_EQ(errno, ESPIPE);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(seek_cur(p[0]), static_cast<seek_pos>(-1));
}

// Holds an exclusive lock on path in a child process, through its own open,
// until told to go; returns the child's pid and the pipe that tells it.
std::pair<pid_t, int> hold_lock(const std::string &path) {
  int ready[2], go[2];
  if (pipe(ready) || pipe(go)) return {-1, -1};
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // The child must drop its copy of the write end, or the parent's close would not give end of
    // file on go[0].
    close(go[1]);
    int fd = open_write(path.c_str());
    char c = (fd >= 0 && lock_ex(fd) == 0) ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    struct pollfd pf = {go[0], POLLIN, 0};
    // Nothing is ever written to this pipe; poll returns when the parent closes its end. Exiting
    // then closes fd, which releases the lock.
    poll(&pf, 1, 20000); // bounded, should the test never say go
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c = 0;
  ssize_t n = read(ready[0], &c, 1);
  close(ready[0]);
  if (n != 1 || c != 'y') return {pid, -1};
  return {pid, go[1]};
}

TEST(Lock, ExclusiveBetweenProcesses) {
  TempDir dir;
  write_file(dir / "table", "");
  auto [pid, go] = hold_lock(dir / "table");
  ASSERT_GE(go, 0) << "the other process could not take the lock";
  int fd = open_write((dir / "table").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lock_exnb(fd), -1) << "returns at once while another holds it";
  EXPECT_EQ(errno, error_wouldblock);
  close(go); // the holder exits, closing its descriptor
  int status;
  // Waiting for the holder's exit makes sure the lock is gone before the next attempt, which does
  // not wait.
  waitpid(pid, &status, 0);
  EXPECT_EQ(lock_exnb(fd), 0);
  // Now held here: another open file of the same path is refused.
  int other = open_write((dir / "table").c_str());
  EXPECT_EQ(lock_exnb(other), -1);
  close(fd);
  EXPECT_EQ(lock_ex(other), 0) << "released when the holding descriptor closed";
  close(other);
}

TEST(Lock, WaitingLockIsGrantedOnRelease) {
  TempDir dir;
  write_file(dir / "table", "");
  auto [holder, go] = hold_lock(dir / "table");
  ASSERT_GE(go, 0);
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  pid_t waiter = fork();
  if (waiter == 0) {
    close(told[0]);
    // The waiter inherited this write end. If it kept it, the parent's close would not wake the
    // holder, and the waiter would be blocked on a lock that its own descriptor helps to keep.
    close(go);
    int fd = open_write((dir / "table").c_str());
    char c = lock_ex(fd) == 0 ? 'y' : 'n';
    _exit(write(told[1], &c, 1) == 1 ? 0 : 1);
  }
  close(told[1]);
  struct pollfd pf = {told[0], POLLIN, 0};
  // Silence for 200 ms is taken as proof that the waiter is blocked; a lock granted too early
  // would put a byte in the pipe.
  EXPECT_EQ(poll(&pf, 1, 200), 0) << "lock_ex must wait while the lock is held";
  close(go);
  char c = 0;
  pf.revents = 0;
  ASSERT_EQ(poll(&pf, 1, 20000), 1);
  EXPECT_EQ(read(told[0], &c, 1), 1);
  EXPECT_EQ(c, 'y') << "granted once the holder closed its descriptor";
  close(told[0]);
  int status;
  waitpid(holder, &status, 0);
  waitpid(waiter, &status, 0);
}

TEST(Fd, CopyAndMove) {
  TempDir dir;
  write_file(dir / "f", "0123456789");
  int s = open_read((dir / "f").c_str());
  ASSERT_GE(s, 0);
  // The numbers 40 to 43 are chosen by hand and must not be open already; the checks on 41 and 43
  // rely on that.
  int t = 40;
  EXPECT_EQ(fd_copy(41, 41), 0) << "the same descriptor, even closed";
  // Set on the source to show that the flag belongs to the descriptor and is not carried over to
  // the copy.
  fcntl(s, F_SETFD, FD_CLOEXEC);
  ASSERT_EQ(fd_copy(t, s), 0);
  EXPECT_EQ(fcntl(t, F_GETFD) & FD_CLOEXEC, 0) << "the duplicate is not close-on-exec";
  char c;
  // The reads follow one shared offset: s takes '0', t takes '1', and after the move u takes '2'.
  ASSERT_EQ(read(s, &c, 1), 1);
  ASSERT_EQ(read(t, &c, 1), 1);
  EXPECT_EQ(c, '1') << "one open file, one position";
  EXPECT_GE(fcntl(s, F_GETFD), 0) << "the source stays open";

  int u = 42;
  ASSERT_EQ(fd_move(u, t), 0);
  EXPECT_EQ(fcntl(t, F_GETFD), -1) << "the source is closed";
  ASSERT_EQ(read(u, &c, 1), 1);
  EXPECT_EQ(c, '2');
  EXPECT_EQ(fd_move(u, u), 0);
  EXPECT_GE(fcntl(u, F_GETFD), 0) << "nothing closed when both are the same";

  // A failed copy or move must leave u open, so the target may not be closed before the source is
  // known to be valid.
  EXPECT_EQ(fd_copy(u, 43), -1) << "source not open";
  EXPECT_GE(fcntl(u, F_GETFD), 0) << "the target is untouched";
  EXPECT_EQ(fd_move(u, 43), -1);
  EXPECT_GE(fcntl(u, F_GETFD), 0);
  close(s);
  close(u);
}

} // namespace
