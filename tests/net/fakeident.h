#ifndef VELMO_TESTS_NET_FAKEIDENT_H
#define VELMO_TESTS_NET_FAKEIDENT_H

// An ident server for the faults a real one will not show: it listens on
// port 113 of one loopback address, takes one connection, records the
// request line, and answers as scripted.

#include "peer.h"

#include <atomic>
#include <string>
#include <thread>

namespace velmo::test {

struct IdentScript {
  std::string reply;  // sent once the request line is in
  bool hold = false;  // keep the connection open after the reply
  bool flood = false; // after the reply, send 'x' bytes for up to 10 seconds
  int busy_ms = 0;    // accept nothing for this long, with the queue full
  int drip_ms = 0;    // send the reply one byte at a time, this far apart
};

class FakeIdent {
public:
  FakeIdent(const char *ip, IdentScript script);
  ~FakeIdent();
  FakeIdent(const FakeIdent &) = delete;
  FakeIdent &operator=(const FakeIdent &) = delete;
  // The request line as received, up to and including its line feed.
  // Waits for the server to finish with the connection.
  std::string request();
  // When the connection was accepted (seconds_now), 0 if it never was.
  double accepted_at() {
    request();
    return accepted_at_;
  }

private:
  void serve();
  bool stopped(int ms); // waits up to ms; true once told to stop

  Listener listener_;
  IdentScript script_;
  std::string request_;
  double accepted_at_ = 0;
  int stop_[2];
  std::thread thread_;
  bool joined_ = false;
};

} // namespace velmo::test

#endif
