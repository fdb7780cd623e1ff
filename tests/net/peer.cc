/*
 * Runs the TCP listeners that the network tests connect to, and gives them a clock and a search
 * for leaked descriptors. A listener parses its address, binds, listens and reads back its port in
 * the constructor, so fill() can later connect to the same ip_ and port_. That connection stays
 * queued until unfill() accepts and closes it. Call unfill() after fill(), since it takes one
 * connection and closes filler_.
 */
#include "peer.h"

#include "base/ip4.h"
#include "base/ip6.h"
#include "net/socket.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velmo::test {

Listener::Listener(const char *ip, uint16 port, int backlog) {
  // A colon marks IPv6 text; ip_ then gets 16 raw bytes, or 4 for IPv4.
  six_ = std::strchr(ip, ':');
  if (six_ ? !ip6_scan(ip, ip_) : !ip4_scan(ip, ip_)) std::abort();
  fd_ = socket(six_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  int bound = six_ ? socket_bind6_reuse(fd_, ip_, port) : socket_bind4_reuse(fd_, ip_, port);
  EXPECT_EQ(bound, 0) << ip << " port " << port << ": " << strerror(errno);
  EXPECT_EQ(listen(fd_, backlog), 0);
  char local[16];
  EXPECT_EQ(six_ ? socket_local6(fd_, local, &port_) : socket_local4(fd_, local, &port_), 0);
}

Listener::~Listener() {
  if (filler_ != -1) close(filler_);
  close(fd_);
}

void Listener::fill() {
  filler_ = socket(six_ ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(six_ ? socket_connect6(filler_, ip_, port_) : socket_connect4(filler_, ip_, port_), 0);
}

void Listener::unfill() {
  close(accept_one());
  close(filler_);
  filler_ = -1;
}

int Listener::accept_one(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return -1;
  return accept(fd_, nullptr, nullptr);
}

double seconds_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int open_ident_query() {
  DIR *d = opendir("/proc/self/fd");
  int found = -1;
  while (dirent *e = readdir(d)) {
    int fd = std::atoi(e->d_name);
    // atoi turns "." and ".." into 0, which would pass for descriptor 0; the directory's own
    // descriptor is skipped too.
    if (fd == dirfd(d) || e->d_name[0] == '.') continue;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0) continue;
    uint16_t port = 0;
    if (sa.ss_family == AF_INET) port = reinterpret_cast<sockaddr_in *>(&sa)->sin_port;
    if (sa.ss_family == AF_INET6) port = reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port;
    if (ntohs(port) == 113) found = fd;
  }
  closedir(d);
  return found;
}

} // namespace velmo::test
