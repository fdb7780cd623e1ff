#ifndef VELMO_TLS_TLS_IMPL_H
#define VELMO_TLS_TLS_IMPL_H

// What the TLS calls share: the table of sessions by descriptor, the two
// OpenSSL contexts, the deadline of one call and the loop that drives one
// OpenSSL call to its end within it.
//
// Every OpenSSL call is made on a non-blocking descriptor with the error
// queue cleared just before, so that what the queue holds afterwards is
// this call's failure. When OpenSSL wants to read or write, the loop waits
// for the descriptor with the time left and calls again with the same
// arguments. A session whose connection failed (a protocol error, a cut)
// is marked broken and is only good for freeing.

#include "error/error.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

namespace velmo::tls {

struct Session {
  SSL *ssl;
  int flags; // the descriptor's file status flags before the session
  bool broken;
};

// The session of fd, or null.
Session *find(int fd);
// A fresh session on fd, non-blocking and with an SSL object of ctx reading
// and writing fd; null with errno and the reason set when it cannot be made.
Session *open(int fd, SSL_CTX *ctx);
// Enters s in the table under fd: 1, or 0 when the table cannot grow.
int attach(int fd, Session *s);
// Takes fd's session out of the table (if s is there), frees it and gives
// fd its mode back. errno is kept.
void close(int fd, Session *s);

// Process-wide contexts, made at first use; null (errno, reason set) when
// OpenSSL cannot make one.
// A client context checks with the trust store and DANE when checking,
// else it has neither: OpenSSL verifies the chain even when told to ignore
// the result, and a store makes that cost lookups for nothing.
SSL_CTX *client_context(bool checking);
SSL_CTX *server_context();

// The reason of a failure, and the error queue read into it once.
void why(const char *a, const char *b = nullptr, const char *c = nullptr, const char *d = nullptr);
// "what: " and the first reason the error queue holds (or fallback), then
// the queue is cleared; errno = error_proto.
void why_queue(const char *what, const char *fallback);

// The text tls_why gives.
const char *last_why();

// One call's deadline, fixed when it is made.
class Deadline {
public:
  explicit Deadline(int seconds);
  // Waits until fd is ready for events (POLLIN or POLLOUT) before the
  // deadline: 0, or -1 with errno (error_timeout when the time ran out).
  int wait(int fd, short events) const;

private:
  long long end_ms_;
};

// What to do after an OpenSSL call of s returned r (not above 0), errno
// then being sys_errno: 1 to wait and call again, 0 for the peer's
// close_notify, -1 for a failure (errno and the reason set, s broken).
int settle(Session &s, int r, int sys_errno, const char *what);

// Calls call(ssl) until it gives a result: more than 0 as it came, 0 for
// the peer's close_notify, -1 with errno set and the reason in words. what
// names the step for the reason ("handshake", "read", ...).

template <typename Call> int drive(Session &s, int fd, int t, const char *what, Call call) {
  Deadline deadline(t);
  for (;;) {
    ERR_clear_error();
    errno = 0;
    int r = call(s.ssl);
    if (r > 0) return r;
    int step = settle(s, r, errno, what);
    if (step != 1) return step;
    short events = SSL_want_write(s.ssl) ? POLLOUT : POLLIN;
    if (deadline.wait(fd, events) == -1) {
      if (errno == error_timeout) why("timed out during the ", what);
      return -1;
    }
  }
}

// Drives the handshake of a fresh session and enters it under fd: 0, or -1
// (errno and reason set) with the session closed.
template <typename Call> int handshake(Session *s, int fd, int t, Call call) {
  int r = drive(*s, fd, t, "handshake", call);
  if (r > 0 && attach(fd, s)) return 0;
  if (r == 0) {
    why("handshake failed: the peer closed the connection");
    errno = error_proto;
  } else if (r > 0) {
    why("out of memory");
    errno = error_nomem;
  }
  close(fd, s);
  return -1;
}

// The session of fd ready for a read or write (what), or null with errno and
// the reason set.
Session *usable(int fd, const char *what);

} // namespace velmo::tls

#endif
