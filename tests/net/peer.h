#ifndef VELMO_TESTS_NET_PEER_H
#define VELMO_TESTS_NET_PEER_H

// Small loopback peers for the network tests (inside the test's private
// network, see netns.h).

#include "base/uint16.h"

#include <string>

namespace velmo::test {

// A listening TCP socket on ip, IPv4 or IPv6 text (port 0: the system
// chooses); port() tells which. With backlog 0 and one connection queued by fill(), further
// connects hang until the queue is emptied.
class Listener {
public:
  explicit Listener(const char *ip = "127.0.0.1", uint16 port = 0, int backlog = 8);
  ~Listener();
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;
  int fd() const { return fd_; }
  uint16 port() const { return port_; }
  const char *ip() const { return ip_; }
  void fill();   // queues one connection that nobody accepts
  void unfill(); // takes that connection off the queue and closes both ends
  int accept_one(int timeout_ms = 10000); // -1 when none came

private:
  int fd_ = -1;
  int filler_ = -1;
  uint16 port_ = 0;
  bool six_ = false;
  char ip_[16];
};

// Seconds since an arbitrary start, for measuring waits.
double seconds_now();

// A descriptor with a peer on port 113, left open by accident; -1 if none.
int open_ident_query();

} // namespace velmo::test

#endif
