/*
 * Checks that timed connects, reads and writes finish when the peer is ready, fail with
 * error_timeout when it is not, and pass on other errors unchanged. Connect tests use Listener
 * peers: open, already closed, or with a full queue so that the handshake hangs. Read and write
 * tests use a local socket pair. Waits are measured with seconds_now(), with some slack on both
 * sides, and errno is cleared before a call whose error is checked for the first time.
 */
#include "error/error.h"
#include "net/socket.h"
#include "net/timeout.h"

#include "netns.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace velmo::test {
namespace {

const char loopback[4] = {127, 0, 0, 1};

bool nonblocking(int fd) { return fcntl(fd, F_GETFL) & O_NONBLOCK; }

TEST(Timeoutconn, ListeningPortConnectsAndLeavesSocketBlocking) {
  Listener l;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(timeoutconn(s, loopback, l.port(), 5), 0) << strerror(errno);
  // The socket was blocking when passed in and must be so again after success; after a failed
  // connect the tests expect it to stay nonblocking.
  EXPECT_FALSE(nonblocking(s));
  int a = l.accept_one();
  ASSERT_GE(a, 0);
  EXPECT_EQ(write(a, "hi", 2), 2);
  char buf[2];
  EXPECT_EQ(read(s, buf, 2), 2);
  close(a);
  close(s);
}

TEST(Timeoutconn, ClosedPortIsRefused) {
  uint16 port;
  {
    // The inner block closes the listener before the connect, leaving a port that refuses.
    Listener l;
    port = l.port();
  }
  int s = socket(AF_INET, SOCK_STREAM, 0);
  errno = 0;
  EXPECT_EQ(timeoutconn(s, loopback, port, 5), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_TRUE(nonblocking(s));
  close(s);
}

TEST(Timeoutconn, PeerThatNeverCompletesTimesOut) {
  Listener l("127.0.0.1", 0, 0);
  l.fill();
  struct Case {
    int timeout;
    double least, most;
  } cases[] = {{0, 0.0, 0.5}, {1, 0.95, 1.8}};
  for (const auto &c : cases) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    double start = seconds_now();
    errno = 0;
    EXPECT_EQ(timeoutconn(s, loopback, l.port(), c.timeout), -1);
    double took = seconds_now() - start;
    EXPECT_EQ(errno, error_timeout);
    EXPECT_GE(took, c.least) << c.timeout;
    EXPECT_LE(took, c.most) << c.timeout;
    close(s);
  }
}

TEST(Timeoutconn6, ConnectsIsRefusedAndTimesOut) {
  const char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Listener open("::1"), full("::1", 0, 0);
  full.fill();
  uint16 closed;
  {
    Listener gone("::1");
    closed = gone.port();
  }
  struct Case {
    uint16 port;
    int result, error;
    double most;
  } cases[] = {
      {open.port(), 0, 0, 1.0},
      {closed, -1, ECONNREFUSED, 1.0},
      {full.port(), -1, error_timeout, 1.8},
  };
  for (const auto &c : cases) {
    int s = socket(AF_INET6, SOCK_STREAM, 0);
    double start = seconds_now();
    errno = 0;
    EXPECT_EQ(timeoutconn6(s, loopback6, c.port, 1), c.result) << c.port;
    double took = seconds_now() - start;
    // A successful call need not leave errno at 0, so it is compared only after failures.
    if (c.result) {
      EXPECT_EQ(errno, c.error) << c.port;
    }
    EXPECT_EQ(nonblocking(s), c.result == -1) << c.port;
    EXPECT_LE(took, c.most) << c.port;
    if (c.error == error_timeout) {
      EXPECT_GE(took, 0.95);
    }
    close(s);
  }
  // The client end was closed in the loop, but its finished connection is still queued and can be
  // accepted.
  int a = open.accept_one();
  EXPECT_GE(a, 0);
  close(a);
}

TEST(Timeoutread, ReadsWhatIsThereEndOfInputAndTimeOut) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  char buf[16];
  ASSERT_EQ(write(sv[1], "abc", 3), 3);
  double start = seconds_now();
  // Returns the 3 bytes that are there without waiting to fill all 16.
  EXPECT_EQ(timeoutread(5, sv[0], buf, sizeof buf), 3);
  EXPECT_LT(seconds_now() - start, 1.0);
  EXPECT_EQ(std::string(buf, 3), "abc");

  start = seconds_now();
  errno = 0;
  EXPECT_EQ(timeoutread(1, sv[0], buf, sizeof buf), -1);
  EXPECT_EQ(errno, error_timeout);
  EXPECT_GE(seconds_now() - start, 0.95);

  EXPECT_EQ(timeoutread(0, sv[0], buf, sizeof buf), -1);
  EXPECT_EQ(errno, error_timeout);

  close(sv[1]);
  // With the peer closed, end of input counts as ready and gives 0, not a timeout.
  EXPECT_EQ(timeoutread(5, sv[0], buf, sizeof buf), 0);
  close(sv[0]);
}

TEST(Timeoutwrite, WritesWhenRoomAndTimesOutWhenFull) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  char byte = 'x';
  EXPECT_EQ(timeoutwrite(5, sv[0], &byte, 1), 1);
  // Without this the filling loop would block forever on a full buffer. Nonblocking, the write
  // returns -1 and ends it; the count caps it at 10000 * 4096 bytes.
  fcntl(sv[0], F_SETFL, O_NONBLOCK);
  char chunk[4096] = {};
  for (int i = 0; i < 10000 && write(sv[0], chunk, sizeof chunk) > 0; ++i) {
  }
  errno = 0;
  EXPECT_EQ(timeoutwrite(0, sv[0], &byte, 1), -1);
  EXPECT_EQ(errno, error_timeout);

  // A write that fails once ready gives its own error.
  close(sv[1]);
  // Writing to a closed peer raises SIGPIPE, which would kill the test program before EPIPE could
  // be seen. The setting lasts for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(timeoutwrite(1, sv[0], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(sv[0]);
}

TEST(Timeout, DescriptorsOutsideTheSelectSetAreRefused) {
  rlimit rl;
  getrlimit(RLIMIT_NOFILE, &rl);
  // The descriptor below needs a number of at least FD_SETSIZE + 2, so the soft limit must lie
  // above that. Raising the hard limit as well takes privilege, and the test stops if it is
  // denied.
  if (rl.rlim_cur < FD_SETSIZE + 8) {
    rl.rlim_cur = FD_SETSIZE + 8;
    if (rl.rlim_max < rl.rlim_cur) rl.rlim_max = rl.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0) << strerror(errno);
  }
  Listener l("127.0.0.1", 0, 0);
  l.fill(); // the connect below cannot finish at once and must be waited for
  // F_DUPFD picks the lowest free number from FD_SETSIZE + 2 up; with a set of 1024 that is 1026
  // or more, which an fd_set cannot hold.
  int s = fcntl(socket(AF_INET, SOCK_STREAM, 0), F_DUPFD, FD_SETSIZE + 2);
  ASSERT_GE(s, FD_SETSIZE);
  char buf[4] = {};
  errno = 0;
  EXPECT_EQ(timeoutconn(s, loopback, l.port(), 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(timeoutread(1, s, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(timeoutwrite(1, s, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EINVAL);
  // A negative descriptor is reported as EBADF, apart from the EINVAL for numbers that are too
  // large.
  EXPECT_EQ(timeoutread(1, -1, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EBADF);
  close(s);
}

} // namespace
} // namespace velmo::test
