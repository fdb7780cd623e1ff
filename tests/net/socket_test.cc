/*
 * Exercises the socket_* calls on real kernel sockets, first over IPv4 and then over IPv6, and
 * compares their results with what getsockname, getsockopt and poll report. Tests that need a
 * server listen on loopback and point a client at that port. A nonblocking connect is followed by
 * a wait for writability and then by socket_connected, because writability alone does not tell
 * success from refusal. Failure tests check the return value first and errno right after it.
 */
#include "error/error.h"
#include "net/socket.h"

#include "netns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char loopback[4] = {127, 0, 0, 1};
const char anywhere[4] = {0, 0, 0, 0};

bool nonblocking(int fd) { return fcntl(fd, F_GETFL) & O_NONBLOCK; }

sockaddr_in local_address(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len), 0);
  return sa;
}

// A listening TCP socket on 127.0.0.1 and the port the system chose.
int listener(uint16 *port) {
  // Made with plain socket(), so it blocks: a test's accept on it waits for the connection to
  // arrive.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(socket_bind4(s, loopback, 0), 0);
  EXPECT_EQ(listen(s, 8), 0);
  char ip[4];
  EXPECT_EQ(socket_local4(s, ip, port), 0);
  return s;
}

bool writable_within(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  // A pending connect turns writable when it succeeds and also when it fails, so true means
  // finished, not connected. A timeout gives 0 and a poll error -1, both false.
  return poll(&p, 1, ms) == 1;
}

TEST(Socket, NewSocketsAreNonblocking) {
  int u = socket_udp(), t = socket_tcp();
  ASSERT_GE(u, 0);
  ASSERT_GE(t, 0);
  EXPECT_TRUE(nonblocking(u));
  EXPECT_TRUE(nonblocking(t));
  int type = 0;
  socklen_t len = sizeof type;
  getsockopt(u, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_DGRAM);
  getsockopt(t, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_STREAM);
  close(u);
  close(t);
}

TEST(Socket, BindPutsPortBigEndianAndLocalReadsItBack) {
  int s = socket_tcp();
  // Ports below 1024 need root or the lowered ip_unprivileged_port_start that
  // enter_private_network() writes. Port 25 is stored as bytes 0, 25; in the wrong order they
  // would be 25, 0, which is port 6400.
  ASSERT_EQ(socket_bind4(s, loopback, 25), 0);
  sockaddr_in sa = local_address(s);
  const unsigned char *port = reinterpret_cast<const unsigned char *>(&sa.sin_port);
  EXPECT_EQ(port[0], 0);
  EXPECT_EQ(port[1], 25);
  char ip[4] = {1, 1, 1, 1};
  uint16 p = 0;
  EXPECT_EQ(socket_local4(s, ip, &p), 0);
  EXPECT_EQ(p, 25);
  EXPECT_EQ(std::string(ip, 4), std::string(loopback, 4));
  close(s);

  // Port 0: the port the system chose, as a plain number.
  s = socket_udp();
  ASSERT_EQ(socket_bind4(s, anywhere, 0), 0);
  EXPECT_EQ(socket_local4(s, ip, &p), 0);
  EXPECT_EQ(p, ntohs(local_address(s).sin_port));
  EXPECT_NE(p, 0);
  EXPECT_EQ(std::string(ip, 4), std::string(anywhere, 4));
  close(s);

  EXPECT_EQ(socket_local4(-1, ip, &p), -1);
}

TEST(Socket, BindFailureLeavesErrno) {
  uint16 port;
  int l = listener(&port);
  int s = socket_tcp();
  errno = 0;
  EXPECT_EQ(socket_bind4(s, loopback, port), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  const char foreign[4] = {static_cast<char>(192), 0, 2, 1};
  EXPECT_EQ(socket_bind4(s, foreign, 0), -1);
  EXPECT_EQ(errno, EADDRNOTAVAIL);
  close(s);
  close(l);
}

TEST(Socket, ReuseBindsBesideALingeringConnection) {
  // A port whose accepted connection was closed by this side stays in
  // TIME_WAIT; only a socket with address reuse can listen there again
  // (and only if the lingering socket had it too).
  int l = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(socket_bind4_reuse(l, loopback, 0), 0);
  ASSERT_EQ(listen(l, 8), 0);
  char ip[4];
  uint16 port;
  socket_local4(l, ip, &port);
  int c = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(socket_connect4(c, loopback, port), 0);
  int a = accept(l, nullptr, nullptr);
  ASSERT_GE(a, 0);
  // The accepted end closes before the client does: the side that closes first is the one that
  // keeps the port in TIME_WAIT. Closing c first would leave the lingering state on the client's
  // port instead and the plain bind below could succeed.
  close(a);
  close(l);
  close(c);

  int plain = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(socket_bind4(plain, loopback, port), -1);
  int reuse = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(socket_bind4_reuse(reuse, loopback, port), 0);
  close(plain);
  close(reuse);
}

TEST(Socket, ConnectedAfterNonblockingConnect) {
  uint16 port;
  int l = listener(&port);
  int s = socket_tcp();
  int r = socket_connect4(s, loopback, port);
  // Loopback may finish the handshake at once or report it in progress; either is a good start.
  EXPECT_TRUE(r == 0 || errno == error_inprogress) << strerror(errno);
  ASSERT_TRUE(writable_within(s, 5000));
  int a = accept(l, nullptr, nullptr);
  // The byte is sent before socket_connected is asked, so the read further down can show that the
  // question did not consume it.
  ASSERT_EQ(write(a, "x", 1), 1);
  EXPECT_EQ(socket_connected(s), 1);
  // Nothing was read: the peer's byte is still there.
  ASSERT_TRUE(writable_within(s, 0));
  char c = 0;
  pollfd p{s, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(s, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  close(a);
  close(s);
  close(l);
}

TEST(Socket, ConnectedReportsRefusal) {
  uint16 port;
  int l = listener(&port);
  // The listener served just to obtain a port number that was free a moment ago.
  close(l); // nothing listens there now
  int s = socket_tcp();
  // The connect itself reports just that it has begun; the refusal is collected afterwards by
  // socket_connected, as 0 with errno set.
  ASSERT_EQ(socket_connect4(s, loopback, port), -1);
  ASSERT_EQ(errno, error_inprogress);
  ASSERT_TRUE(writable_within(s, 5000));
  errno = 0;
  EXPECT_EQ(socket_connected(s), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  close(s);
}

TEST(Socket, TcpNoDelay) {
  int s = socket_tcp();
  EXPECT_EQ(socket_tcpnodelay(s), 0);
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, &len);
  EXPECT_NE(on, 0);
  close(s);
  EXPECT_EQ(socket_tcpnodelay(-1), -1);
}

} // namespace

namespace {

const char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const char anywhere6[16] = {};

int domain_of(int fd) {
  // Stays 0 if getsockopt fails, which does not match AF_INET6.
  int domain = 0;
  socklen_t len = sizeof domain;
  getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len);
  return domain;
}

TEST(Socket6, NewSocketsAreNonblockingIpv6) {
  int u = socket_udp6(), t = socket_tcp6();
  ASSERT_GE(u, 0);
  ASSERT_GE(t, 0);
  EXPECT_TRUE(nonblocking(u));
  EXPECT_TRUE(nonblocking(t));
  EXPECT_EQ(domain_of(u), AF_INET6);
  EXPECT_EQ(domain_of(t), AF_INET6);
  int type = 0;
  socklen_t len = sizeof type;
  getsockopt(u, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_DGRAM);
  getsockopt(t, SOL_SOCKET, SO_TYPE, &type, &len);
  EXPECT_EQ(type, SOCK_STREAM);
  close(u);
  close(t);
}

TEST(Socket6, BindConnectAndBothEndsReadBack) {
  int l = socket_tcp6();
  ASSERT_EQ(socket_bind6(l, loopback6, 25), 0) << strerror(errno);
  sockaddr_in6 sa{};
  socklen_t salen = sizeof sa;
  ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&sa), &salen), 0);
  const unsigned char *port = reinterpret_cast<const unsigned char *>(&sa.sin6_port);
  EXPECT_EQ(port[0], 0);
  EXPECT_EQ(port[1], 25);
  EXPECT_EQ(sa.sin6_flowinfo, 0u);
  EXPECT_EQ(sa.sin6_scope_id, 0u);
  ASSERT_EQ(listen(l, 8), 0);

  int c = socket_tcp6();
  // Binding to :: with port 0 fixes the port but leaves the source address open. The connect has
  // to settle it, and the later socket_local6 check expects ::1.
  ASSERT_EQ(socket_bind6(c, anywhere6, 0), 0);
  int r = socket_connect6(c, loopback6, 25);
  EXPECT_TRUE(r == 0 || errno == error_inprogress) << strerror(errno);
  ASSERT_TRUE(writable_within(c, 5000));
  EXPECT_EQ(socket_connected(c), 1);
  // This listener came from socket_tcp6 and does not block, so accept would fail if called before
  // the connect had completed.
  int a = accept(l, nullptr, nullptr);
  ASSERT_GE(a, 0);

  char ip[16], peer[16];
  uint16 p = 0, peer_port = 0;
  EXPECT_EQ(socket_remote6(c, ip, &p), 0);
  EXPECT_EQ(std::string(ip, 16), std::string(loopback6, 16));
  EXPECT_EQ(p, 25);
  EXPECT_EQ(socket_local6(c, ip, &p), 0);
  EXPECT_EQ(std::string(ip, 16), std::string(loopback6, 16)) << "the address the system chose";
  EXPECT_NE(p, 0);
  // What the accepted end sees as its peer must be the client's own address and port, still held
  // in ip and p from the call before.
  EXPECT_EQ(socket_remote6(a, peer, &peer_port), 0);
  EXPECT_EQ(std::string(peer, 16), std::string(ip, 16));
  EXPECT_EQ(peer_port, p);
  close(a);
  close(c);
  close(l);
}

TEST(Socket6, FailuresLeaveErrno) {
  int l = socket_tcp6();
  ASSERT_EQ(socket_bind6_reuse(l, loopback6, 0), 0);
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, &len);
  EXPECT_NE(on, 0);
  ASSERT_EQ(listen(l, 8), 0);
  char ip[16];
  uint16 port;
  ASSERT_EQ(socket_local6(l, ip, &port), 0);

  int s = socket_tcp6();
  errno = 0;
  // The listener has address reuse but s does not, and the port is being listened on, so the bind
  // is refused.
  EXPECT_EQ(socket_bind6(s, loopback6, port), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  // 2001:db8::1, from the documentation prefix, so no interface here has it. The bytes not listed
  // start as zero, and the last is set below.
  char foreign[16] = {0x20, 0x01, 0x0d, static_cast<char>(0xb8)};
  foreign[15] = 1;
  EXPECT_EQ(socket_bind6(s, foreign, 0), -1);
  EXPECT_EQ(errno, EADDRNOTAVAIL);
  // s was never connected, so it has no peer to report. The number in port is used again after
  // this call.
  EXPECT_EQ(socket_remote6(s, ip, &port), -1);
  EXPECT_EQ(errno, ENOTCONN);
  close(s);
  close(l);

  // A port nobody listens on any more.
  s = socket_tcp6();
  ASSERT_EQ(socket_connect6(s, loopback6, port), -1);
  ASSERT_EQ(errno, error_inprogress);
  ASSERT_TRUE(writable_within(s, 5000));
  errno = 0;
  EXPECT_EQ(socket_connected(s), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  close(s);

  // The address of an IPv4 socket does not fit the 16-byte shape.
  s = socket_tcp();
  ASSERT_EQ(socket_bind4(s, loopback, 0), 0);
  errno = 0;
  // An IPv4 address has 4 bytes; the call must refuse it rather than fill 16 with something else.
  EXPECT_EQ(socket_local6(s, ip, &port), -1);
  EXPECT_EQ(errno, EAFNOSUPPORT);
  close(s);
  EXPECT_EQ(socket_local6(-1, ip, &port), -1);
  EXPECT_EQ(errno, EBADF);
}

} // namespace
