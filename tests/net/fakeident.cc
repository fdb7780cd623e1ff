#include "fakeident.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace velmo::test {

FakeIdent::FakeIdent(const char *ip, IdentScript script)
    : listener_(ip, 113, script.busy_ms ? 0 : 8), script_(std::move(script)) {
  if (pipe(stop_) == -1) std::abort();
  if (script_.busy_ms) listener_.fill();
  thread_ = std::thread([this] { serve(); });
}

FakeIdent::~FakeIdent() {
  if (!joined_) {
    (void)!write(stop_[1], "", 1);
    thread_.join();
  }
  close(stop_[0]);
  close(stop_[1]);
}

std::string FakeIdent::request() {
  if (!joined_) {
    (void)!write(stop_[1], "", 1);
    thread_.join();
    joined_ = true;
  }
  return request_;
}

bool FakeIdent::stopped(int ms) {
  pollfd p{stop_[0], POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

void FakeIdent::serve() {
  if (script_.busy_ms) {
    if (stopped(script_.busy_ms)) return;
    listener_.unfill();
  }
  int c = -1;
  for (int i = 0; i < 200 && c == -1 && !stopped(0); ++i) c = listener_.accept_one(50);
  if (c == -1) return;
  accepted_at_ = seconds_now();
  // The request line, byte by byte so nothing after its end is taken.
  char ch;
  for (int i = 0; i < 200 && request_.size() < 1000; ++i) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 50) != 1) {
      if (stopped(0)) break;
      continue;
    }
    if (read(c, &ch, 1) != 1) break;
    request_ += ch;
    if (ch == '\n') break;
  }
  if (script_.drip_ms) {
    for (char b : script_.reply)
      if (send(c, &b, 1, MSG_NOSIGNAL) != 1 || stopped(script_.drip_ms)) break;
  } else {
    send(c, script_.reply.data(), script_.reply.size(), MSG_NOSIGNAL);
  }
  std::string chunk(4096, 'x');
  // As fast as the client takes it, for at most 10 seconds: a client that
  // closes (after 257 bytes, or at its deadline) ends it sooner.
  double give_up = seconds_now() + 10;
  for (long i = 0; script_.flood && i < 100000000 && seconds_now() < give_up; ++i) {
    pollfd p{c, POLLOUT, 0};
    if (stopped(0) ||
        (poll(&p, 1, 50) == 1 &&
         send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == -1 && errno != EAGAIN))
      break;
  }
  if (script_.hold) stopped(20000);
  close(c);
}

} // namespace velmo::test
