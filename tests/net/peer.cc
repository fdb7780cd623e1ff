#include "peer.h"

#include "base/ip4.h"
#include "net/socket.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace velmo::test {

Listener::Listener(const char *ip, uint16 port, int backlog) {
  if (!ip4_scan(ip, ip_)) std::abort();
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(socket_bind4_reuse(fd_, ip_, port), 0) << ip << ":" << port << ": " << strerror(errno);
  EXPECT_EQ(listen(fd_, backlog), 0);
  char local[4];
  EXPECT_EQ(socket_local4(fd_, local, &port_), 0);
}

Listener::~Listener() {
  if (filler_ != -1) close(filler_);
  close(fd_);
}

void Listener::fill() {
  filler_ = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(socket_connect4(filler_, ip_, port_), 0);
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
    if (fd == dirfd(d) || e->d_name[0] == '.') continue;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0 && sa.sin_family == AF_INET &&
        ntohs(sa.sin_port) == 113)
      found = fd;
  }
  closedir(d);
  return found;
}

} // namespace velmo::test
