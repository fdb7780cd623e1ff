// Sessions end to end: the server side with openssl s_client, bulk data,
// deadlines, broken peers, the STARTTLS switch, many sessions at once.

#include "tlstest.h"

#include "../net/peer.h"
#include "error/error.h"
#include "io/buffer.h"
#include "io/substdio.h"
#include "support/child.h"
#include "support/owned.h"
#include "tls/tls.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace velmo::test {
namespace {

const Certs &certs() { return Certs::get(); }

// Runs fn in a forked child that exits with its result; the parent goes on.
template <typename Fn> pid_t fork_peer(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

int wait_status(pid_t pid) {
  int status;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (line.size() < 1000 && tls_timeoutread(10, fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

TEST(TlsServer, HandshakeAndDataWithOpensslClient) {
  Listener l;
  Result client;
  RunOptions ping;
  ping.input = "ping\n";
  std::thread t([&] {
    client = run({"/usr/bin/env", "openssl", "s_client", "-connect",
                  "127.0.0.1:" + std::to_string(l.port()), "-servername", "mx.test", "-CAfile",
                  certs().dir() + "/ca.pem", "-verify_return_error", "-showcerts", "-ign_eof"},
                 ping);
  });
  int fd = l.accept_one();
  ASSERT_NE(fd, -1);
  EXPECT_EQ(tls_server_start(10, fd, certs().pem("good").c_str(), certs().key("good").c_str()), 0)
      << tls_why();
  EXPECT_EQ(read_line(fd), "ping\n");
  EXPECT_EQ(tls_timeoutwrite(10, fd, "pong\n", 5), 5);
  EXPECT_EQ(tls_end(10, fd), 0) << tls_why();
  t.join();
  close(fd);
  EXPECT_EQ(client.status, 0) << client.err;
  EXPECT_NE(client.out.find("pong\n"), std::string::npos) << client.out;
  EXPECT_NE(client.out.find("Verify return code: 0 (ok)"), std::string::npos) << client.out;
  // The certificate and its issuer: the whole chain is sent.
  size_t certs_sent = 0;
  for (size_t at = 0; (at = client.out.find("BEGIN CERTIFICATE", at)) != std::string::npos; ++at)
    ++certs_sent;
  EXPECT_EQ(certs_sent, 2u) << client.out;
}

TEST(TlsServer, RefusesFilesItCannotUse) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_EQ(tls_server_start(1, fds[0], "/nonexistent/cert.pem", certs().key("good").c_str()), -1);
  EXPECT_EQ(errno, error_noent) << error_str(errno);
  EXPECT_EQ(tls_server_start(1, fds[0], certs().pem("good").c_str(), certs().key("other").c_str()),
            -1);
  EXPECT_EQ(errno, error_proto) << error_str(errno);
  EXPECT_NE(std::string(tls_why()).find("key"), std::string::npos) << tls_why();
  Sa info;
  EXPECT_EQ(tls_info(fds[0], &info), -1);
  close(fds[0]);
  close(fds[1]);
}

// Bytes of a long transfer: each megabyte differs from the others, so a
// lost, doubled or moved piece shows.
void fill(char *buf, unsigned int len, unsigned long block) {
  for (unsigned int i = 0; i < len; ++i)
    buf[i] = static_cast<char>((i * 7u + block * 13u + (i >> 9)) & 255u);
}

constexpr unsigned long megabytes = 100;
constexpr unsigned int mb = 1 << 20;

int op_write(int fd, char *buf, int len) {
  return tls_timeoutwrite(30, fd, buf, static_cast<unsigned int>(len));
}
int op_read(int fd, char *buf, int len) {
  return tls_timeoutread(30, fd, buf, static_cast<unsigned int>(len));
}

// Sends the 100 MB through a substdio: 0, or 1.
int send_all(int fd) {
  static char area[16384];
  substdio out = SUBSTDIO_FDBUF(op_write, fd, area, sizeof area);
  std::string block(mb, 0);
  for (unsigned long b = 0; b < megabytes; ++b) {
    fill(block.data(), mb, b);
    // Pieces of odd sizes, to cross the area's edges everywhere.
    for (unsigned int at = 0; at < mb;) {
      unsigned int n = std::min(mb - at, 1000u + static_cast<unsigned int>(b * 4099 + at) % 30000u);
      if (substdio_put(&out, block.data() + at, static_cast<int>(n)) == -1) return 1;
      at += n;
    }
  }
  return substdio_flush(&out) == -1 ? 1 : 0;
}

// Reads the 100 MB through a substdio and compares them, then expects the
// end: 0, or a count of what went wrong.
int receive_all(int fd) {
  static char area[8192];
  substdio in = SUBSTDIO_FDBUF(op_read, fd, area, sizeof area);
  std::string want(mb, 0), got(mb, 0);
  for (unsigned long b = 0; b < megabytes; ++b) {
    fill(want.data(), mb, b);
    for (unsigned int at = 0; at < mb;) {
      int n = substdio_get(&in, got.data() + at, static_cast<int>(mb - at));
      if (n <= 0) return 2;
      at += static_cast<unsigned int>(n);
    }
    if (got != want) return 3;
  }
  return 0;
}

TEST(TlsSession, HundredMegabytesEachWayThroughSubstdio) {
  int fds[2];
  tcp_pair(fds);
  pid_t peer = fork_peer([&] {
    close(fds[0]);
    if (tls_server_start(30, fds[1], certs().pem("good").c_str(), certs().key("good").c_str()))
      return 10;
    int r = receive_all(fds[1]);
    if (r) return 20 + r;
    if (send_all(fds[1])) return 30;
    return tls_end(30, fds[1]) == 0 ? 0 : 40;
  });
  close(fds[1]);
  ASSERT_EQ(tls_client_start(30, fds[0], "mx.test", TLS_VERIFY_CA, nullptr), 0) << tls_why();
  EXPECT_EQ(send_all(fds[0]), 0) << tls_why();
  EXPECT_EQ(receive_all(fds[0]), 0) << tls_why();
  char c;
  EXPECT_EQ(tls_timeoutread(30, fds[0], &c, 1), 0) << tls_why();
  EXPECT_EQ(tls_end(30, fds[0]), 0) << tls_why();
  EXPECT_EQ(wait_status(peer), 0);
  close(fds[0]);
}

// Peers that are not what a TLS peer should be: silent, stopping in the
// middle of a message, or speaking something else.
TEST(TlsSession, BrokenPeersFailWithTheirError) {
  struct Case {
    const char *label;
    bool server; // the library is the server
    std::string sent;
    int t;
    int error;
  } cases[] = {
      {"client, silent server", false, "", 1, error_timeout},
      {"client, server stops in a record", false, std::string("\x16\x03\x03\x00\x40", 5) + "abc", 2,
       error_timeout},
      {"client, server speaks SMTP", false, "220 mx.test ESMTP ready\r\n", 5, error_proto},
      {"client, server closes", false, "", -1, error_proto},
      {"server, silent client", true, "", 1, error_timeout},
      {"server, client speaks HTTP", true, "GET / HTTP/1.0\r\n\r\n", 5, error_proto},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.label);
    int fds[2];
    tcp_pair(fds);
    if (!k.sent.empty()) {
      ASSERT_EQ(write(fds[1], k.sent.data(), k.sent.size()), static_cast<ssize_t>(k.sent.size()));
    }
    if (k.t == -1) shutdown(fds[1], SHUT_WR);
    int t = k.t == -1 ? 5 : k.t;
    double start = seconds_now();
    int r = k.server ? tls_server_start(t, fds[0], certs().pem("good").c_str(),
                                        certs().key("good").c_str())
                     : tls_client_start(t, fds[0], "mx.test", TLS_VERIFY_NONE, nullptr);
    double took = seconds_now() - start;
    EXPECT_EQ(r, -1);
    EXPECT_EQ(errno, k.error) << error_str(errno) << ": " << tls_why();
    EXPECT_NE(std::string(tls_why()), "");
    if (k.error == error_timeout) {
      EXPECT_GE(took, t - 0.01);
      EXPECT_LT(took, t + 0.5);
    }
    Sa info;
    EXPECT_EQ(tls_info(fds[0], &info), -1);
    // The failed start gave the descriptor its blocking mode back.
    EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
    close(fds[0]);
    close(fds[1]);
  }
}

// The table of sessions by descriptor: calls on a descriptor without a
// session (never one, one far above the others, one that is not open, a
// negative one) fail without harm; a second start on a descriptor is
// refused and leaves its session working; the end gives the mode back.
TEST(TlsSession, SessionsBelongToTheirDescriptor) {
  ChildResult c = in_child([] {
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    rlim_t want = 100001;
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < want) want = lim.rlim_max;
    lim.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &lim);
    int high = static_cast<int>(want) - 1;
    int fds[2];
    tcp_pair(fds);
    pid_t peer = fork_peer([&] {
      close(fds[0]);
      if (tls_server_start(10, fds[1], certs().pem("good").c_str(), certs().key("good").c_str()))
        return 10;
      std::string line = read_line(fds[1]);
      if (tls_timeoutwrite(10, fds[1], line.data(), static_cast<unsigned int>(line.size())) !=
          static_cast<int>(line.size()))
        return 11;
      return tls_end(10, fds[1]) ? 12 : 0;
    });
    close(fds[1]);
    CHILD_EXPECT(dup2(fds[0], high) == high);
    close(fds[0]);
    Sa info;
    char buf[8];
    for (int fd : {high, -1, 1 << 30, fds[0]}) {
      errno = 0;
      CHILD_EXPECT(tls_timeoutread(1, fd, buf, sizeof buf) == -1 && errno == error_inval);
      errno = 0;
      CHILD_EXPECT(tls_timeoutwrite(1, fd, "x", 1) == -1 && errno == error_inval);
      errno = 0;
      CHILD_EXPECT(tls_info(fd, &info) == -1 && errno == error_inval);
      errno = 0;
      CHILD_EXPECT(tls_subject(fd, &info) == -1 && errno == error_inval);
      errno = 0;
      CHILD_EXPECT(tls_end(1, fd) == -1 && errno == error_inval);
    }
    CHILD_EXPECT(tls_client_start(1, -1, "mx.test", TLS_VERIFY_NONE, nullptr) == -1);
    CHILD_EXPECT(tls_client_start(10, high, "mx.test", TLS_VERIFY_CA, nullptr) == 0);
    errno = 0;
    CHILD_EXPECT(tls_client_start(10, high, "mx.test", TLS_VERIFY_NONE, nullptr) == -1 &&
                 errno == error_exist);
    errno = 0;
    CHILD_EXPECT(tls_server_start(10, high, certs().pem("good").c_str(),
                                  certs().key("good").c_str()) == -1 &&
                 errno == error_exist);
    CHILD_EXPECT(tls_timeoutwrite(10, high, "x", 0) == 0);
    CHILD_EXPECT(tls_timeoutread(10, high, buf, 0) == 0);
    CHILD_EXPECT(tls_timeoutwrite(10, high, "ping\n", 5) == 5);
    CHILD_EXPECT(read_line(high) == "ping\n");
    CHILD_EXPECT(tls_end(10, high) == 0);
    CHILD_EXPECT((fcntl(high, F_GETFL) & O_NONBLOCK) == 0);
    CHILD_EXPECT(tls_timeoutread(1, high, buf, sizeof buf) == -1 && errno == error_inval);
    CHILD_EXPECT(wait_status(peer) == 0);
  });
  EXPECT_EQ(c.status, 0) << c.report << c.err;
  EXPECT_EQ(c.report, "");
}

// After a good handshake: the peer's close_notify is a clean end (0); a
// connection cut without it is an error, never an end of data; writing to
// a peer that went away raises no SIGPIPE.
TEST(TlsSession, EndOfDataOnlyWithCloseNotify) {
  for (bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "close_notify" : "cut");
    int fds[2];
    tcp_pair(fds);
    pid_t peer = fork_peer([&] {
      close(fds[0]);
      if (tls_server_start(10, fds[1], certs().pem("good").c_str(), certs().key("good").c_str()))
        return 10;
      if (tls_timeoutwrite(10, fds[1], "data", 4) != 4) return 11;
      if (clean) tls_end(0, fds[1]);
      return 0; // the descriptor closes when the peer exits
    });
    close(fds[1]);
    ASSERT_EQ(tls_client_start(10, fds[0], "mx.test", TLS_VERIFY_CA, nullptr), 0) << tls_why();
    EXPECT_EQ(wait_status(peer), 0);
    char buf[16];
    EXPECT_EQ(tls_timeoutread(10, fds[0], buf, sizeof buf), 4);
    errno = 0;
    int r = tls_timeoutread(10, fds[0], buf, sizeof buf);
    if (clean) {
      EXPECT_EQ(r, 0) << tls_why();
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(errno, error_proto) << error_str(errno);
      EXPECT_NE(std::string(tls_why()).find("without close_notify"), std::string::npos)
          << tls_why();
    }
    // The peer's close_notify came already: ours goes out and that is all.
    EXPECT_EQ(tls_end(1, fds[0]), clean ? 0 : -1);
    close(fds[0]);
  }
  // In a child with SIGPIPE at its default, which would end it, and
  // unblocked.
  ChildResult c = in_child([] {
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int fds[2];
    tcp_pair(fds);
    pid_t peer = fork_peer([&] {
      close(fds[0]);
      return tls_server_start(10, fds[1], certs().pem("good").c_str(), certs().key("good").c_str())
                 ? 1
                 : 0;
    });
    close(fds[1]);
    CHILD_EXPECT(tls_client_start(10, fds[0], "mx.test", TLS_VERIFY_NONE, nullptr) == 0);
    CHILD_EXPECT(wait_status(peer) == 0);
    // A write on a socket whose sending side is shut fails with EPIPE,
    // which would raise SIGPIPE.
    shutdown(fds[0], SHUT_WR);
    CHILD_EXPECT(tls_timeoutwrite(5, fds[0], "data", 4) == -1);
    CHILD_EXPECT(errno == error_pipe);
  });
  EXPECT_EQ(c.status, 0) << c.report << c.err;
  EXPECT_EQ(c.report, "");
}

// Whatever the stream read past the STARTTLS line (or the reply to it) is
// plaintext someone put there: the switch is refused.
TEST(TlsSession, StarttlsRefusesPipelinedBytes) {
  struct Case {
    std::string sent;
    int clean;
  } cases[] = {
      {"STARTTLS\r\n", 0},
      {"STARTTLS\r\nMAIL FROM:<a@b.test>\r\n", -1},
      {"220 2.0.0 go ahead\r\n", 0},
      {"220 2.0.0 go ahead\r\n250 injected\r\n", -1},
  };
  for (const Case &k : cases) {
    for (bool sub : {true, false}) {
      SCOPED_TRACE(k.sent + (sub ? " substdio" : " buffer"));
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ASSERT_EQ(write(fds[1], k.sent.data(), k.sent.size()), static_cast<ssize_t>(k.sent.size()));
      char area[512], c = 0;
      std::string line;
      errno = 0;
      int r;
      if (sub) {
        substdio in = SUBSTDIO_FDBUF(substdio_sysread, fds[0], area, sizeof area);
        while (c != '\n' && substdio_get(&in, &c, 1) == 1) line += c;
        r = tls_substdio_clean(&in);
      } else {
        buffer in = BUFFER_INIT(buffer_sysread, fds[0], area, sizeof area);
        while (c != '\n' && buffer_get(&in, &c, 1) == 1) line += c;
        r = tls_buffer_clean(&in);
      }
      EXPECT_EQ(line, k.sent.substr(0, k.sent.find('\n') + 1));
      EXPECT_EQ(r, k.clean);
      if (r == -1) {
        EXPECT_EQ(errno, error_proto);
        EXPECT_NE(std::string(tls_why()).find("plaintext"), std::string::npos) << tls_why();
      }
      close(fds[0]);
      close(fds[1]);
    }
  }
}

// Many sessions in one process, each on its own descriptor with its own
// data, served in another order than they were made.
TEST(TlsSession, ManySessionsAtOnce) {
  constexpr int n = 24;
  Listener l("127.0.0.1", 0, n);
  pid_t peer = fork_peer([&] {
    int fd[n];
    for (int i = 0; i < n; ++i) {
      fd[i] = l.accept_one();
      if (fd[i] == -1) return 10;
      if (tls_server_start(10, fd[i], certs().pem("good").c_str(), certs().key("good").c_str()))
        return 11;
    }
    for (int round = 0; round < 3; ++round)
      for (int i = n - 1; i >= 0; --i) {
        std::string reply = std::to_string(i) + ":" + read_line(fd[i]);
        if (tls_timeoutwrite(10, fd[i], reply.data(), static_cast<unsigned int>(reply.size())) !=
            static_cast<int>(reply.size()))
          return 12;
      }
    for (int i = 0; i < n; ++i)
      if (tls_end(10, fd[i])) return 13;
    return 0;
  });
  int fd[n];
  for (int i = 0; i < n; ++i) {
    fd[i] = connect_to(l.port());
    ASSERT_NE(fd[i], -1);
    ASSERT_EQ(tls_client_start(10, fd[i], "mx.test", TLS_VERIFY_CA, nullptr), 0) << tls_why();
  }
  for (int round = 0; round < 3; ++round) {
    for (int j = 0; j < n; ++j) {
      int i = (j * 5 + round) % n;
      std::string line = "c" + std::to_string(i) + "r" + std::to_string(round) + "\n";
      ASSERT_EQ(tls_timeoutwrite(10, fd[i], line.data(), static_cast<unsigned int>(line.size())),
                static_cast<int>(line.size()));
    }
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(read_line(fd[i]),
                std::to_string(i) + ":c" + std::to_string(i) + "r" + std::to_string(round) + "\n");
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(tls_end(10, fd[i]), 0) << tls_why();
    close(fd[i]);
  }
  EXPECT_EQ(wait_status(peer), 0);
}

} // namespace
} // namespace velmo::test

namespace velmo::test {
namespace {

// OpenSSL's allocations, of which the one numbered fail_at fails.
long allocations, fail_at = -1;
void *counted_malloc(size_t n, const char *, int) {
  if (allocations++ == fail_at) return nullptr;
  return std::malloc(n);
}
void *counted_realloc(void *p, size_t n, const char *, int) {
  if (allocations++ == fail_at) return nullptr;
  return std::realloc(p, n);
}
void counted_free(void *p, const char *, int) { std::free(p); }

// Each of OpenSSL's allocations in a client's start failing in turn: the
// start succeeds or fails with -1, leaving no session and the descriptor
// blocking as it was; nothing crashes.
TEST(TlsSession, EachOpensslAllocationFailingInTurn) {
  // Only before OpenSSL's first allocation in the process; ctest runs each
  // test alone.
  if (!CRYPTO_set_mem_functions(counted_malloc, counted_realloc, counted_free))
    GTEST_SKIP() << "OpenSSL allocated before this test: run it alone";
  ChildResult c = in_child(
      [] {
        // The first round fails nothing: OpenSSL's one-time set-up and the
        // library's contexts are made, as a failure there would stay.
        // A sample, every thirteenth allocation: all of them take minutes.
        for (long n = -1; n < 20000; n += n == -1 ? 1 : 13) {
          int fds[2];
          tcp_pair(fds);
          pid_t peer = fork_peer([&] {
            fail_at = -1;
            close(fds[0]);
            tls_server_start(5, fds[1], certs().pem("good").c_str(), certs().key("good").c_str());
            return 0;
          });
          close(fds[1]);
          allocations = 0;
          fail_at = n;
          errno = 0;
          int r = tls_client_start(5, fds[0], "mx.test", TLS_VERIFY_CA, nullptr);
          int e = errno;
          bool reached = allocations > n;
          fail_at = -1;
          Sa info;
          if (r == 0) {
            tls_end(1, fds[0]);
          } else {
            CHILD_EXPECT(r == -1);
            // Other failures of OpenSSL's may pass for the peer's; one it
            // says is a failed allocation must not.
            std::string why = tls_why();
            CHILD_EXPECT(e == error_nomem || e == error_proto);
            CHILD_EXPECT(e == error_nomem || why.find("malloc") == std::string::npos);
          }
          CHILD_EXPECT(tls_info(fds[0], &info) == -1);
          CHILD_EXPECT((fcntl(fds[0], F_GETFL) & O_NONBLOCK) == 0);
          close(fds[0]);
          wait_status(peer);
          if (!reached) return;
        }
        child_say("the start never got past the allocations");
      },
      120);
  EXPECT_EQ(c.status, 0) << c.report << c.err;
  EXPECT_EQ(c.report, "");
}

} // namespace
} // namespace velmo::test
