// The query transport against a server that always has a reply ready. This
// program supplies its own send, poll and recvfrom, which take the place of
// the C library's in the lookup: the query is only recorded, poll finds a
// datagram waiting on its socket every time, and recvfrom hands over a
// forged reply at once. No sender on loopback keeps up such a pace (a
// client empties its socket faster than one sender fills it), but a flood
// over a fast network can; nothing leaves the process.

#include "dns/dns.h"
#include "error/error.h"
#include "support/child.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

bool always_ready = false; // set in the child, around the lookup
int query_fd = -1;         // the socket the last query went out on
std::string query;
std::vector<double> sent_at;
long forged = 0;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F> F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string u16(unsigned int v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 255)}; }

// By turns: a wrong ID, not a response, another name, another type; all
// from the server's address and port.
std::string forgery() {
  const std::string id = query.substr(0, 2);
  std::string name("\4host\7example\0", 14), other("\4host\7exampla\0", 14);
  std::string answer = std::string("\xc0\x0c\0\1\0\1\0\0\1\0\0\4\6\6\6\6", 16);
  auto packet = [&](const std::string &i, unsigned int flags, const std::string &n,
                    unsigned int type) {
    return i + u16(flags) + u16(1) + u16(1) + u16(0) + u16(0) + n + u16(type) + u16(1) + answer;
  };
  switch (forged % 4) {
  case 0:
    return packet(
        u16(((static_cast<unsigned char>(id[0]) << 8) | static_cast<unsigned char>(id[1])) ^
            0x5a5a),
        0x8180, name, 1);
  case 1:
    return packet(id, 0x0180, name, 1);
  case 2:
    return packet(id, 0x8180, other, 1);
  default:
    return packet(id, 0x8180, name, 12);
  }
}

} // namespace

extern "C" ssize_t send(int fd, const void *buf, size_t n, int flags) {
  static auto next = real<ssize_t (*)(int, const void *, size_t, int)>("send");
  if (!always_ready) return next(fd, buf, n, flags);
  query_fd = fd;
  query.assign(static_cast<const char *>(buf), n);
  sent_at.push_back(now());
  return static_cast<ssize_t>(n);
}

extern "C" int poll(pollfd *fds, nfds_t n, int timeout) {
  static auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
  if (!always_ready || n != 1 || fds[0].fd != query_fd || !(fds[0].events & POLLIN))
    return next(fds, n, timeout);
  fds[0].revents = POLLIN;
  return 1;
}

extern "C" ssize_t recvfrom(int fd, void *buf, size_t n, int flags, sockaddr *from,
                            socklen_t *fromlen) {
  static auto next =
      real<ssize_t (*)(int, void *, size_t, int, sockaddr *, socklen_t *)>("recvfrom");
  if (!always_ready || fd != query_fd) return next(fd, buf, n, flags, from, fromlen);
  std::string f = forgery();
  ++forged;
  if (from) getpeername(fd, from, fromlen);
  std::memcpy(buf, f.data(), std::min(n, f.size()));
  return static_cast<ssize_t>(std::min(n, f.size()));
}

namespace {

// A forged reply is always ready and the answer never comes: each round
// still ends at its own wait. A transport that read on while something was
// ready would never end (the child is killed after 40 seconds).
TEST(AlwaysReady, ForgedRepliesHoldNoRoundPastItsWait) {
  auto r = velmo::test::in_child(
      [] {
        setenv("VORNEXIP", "127.0.0.53", 1);
        stralloc out = {}, in = {};
        if (!stralloc_copys(&in, "host.example")) return;
        always_ready = true;
        int rc = dns_ip4(&out, &in);
        int e = errno;
        double end = now();
        always_ready = false;
        std::ostringstream s;
        s << rc << ' ' << (rc == -1 ? e : 0) << ' ' << forged << ' ' << sent_at.size();
        for (std::size_t i = 0; i < sent_at.size(); ++i)
          s << ' ' << (i + 1 < sent_at.size() ? sent_at[i + 1] : end) - sent_at[i];
        velmo::test::say(s.str());
      },
      40);
  ASSERT_EQ(r.status, 0) << r.err << "(killed: held past its deadline)";
  std::istringstream s(r.out);
  int rc = 0, e = 0;
  long replies = 0;
  std::size_t queries = 0;
  s >> rc >> e >> replies >> queries;
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(e, error_timeout);
  EXPECT_GT(replies, 1000) << "a reply was ready every time";
  // One server: rounds of 1, 2, 4 and 8 seconds.
  ASSERT_EQ(queries, 4u);
  const double wait[] = {1, 2, 4, 8};
  for (double w : wait) {
    double took = 0;
    s >> took;
    EXPECT_GE(took, w - 0.3) << w;
    EXPECT_LE(took, w + 1.0) << w;
  }
}

} // namespace
