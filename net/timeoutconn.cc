/*
 * Connects a socket within a time limit: a non-blocking connect starts the attempt, select waits
 * for it to end, and getpeername tells success from failure.
 */
#include "error/error.h"
#include "net/select_impl.h"
#include "net/sockaddr_impl.h"
#include "net/timeout.h"
#include "unix/ndelay.h"

#include <unistd.h>

namespace net = velmo::net;

int net::connect_within(int s, const sockaddr *sa, socklen_t len, int timeout) {
  if (ndelay_on(s) == -1) return -1;
  if (connect(s, sa, len) == 0) {
    ndelay_off(s);
    return 0;
  }
  // These two errors are taken to mean that the attempt goes on; with another one there is nothing
  // to wait for.
  if (errno != error_inprogress && errno != error_wouldblock) return -1;
  int ready = net::wait_ready(s, net::Wait::write, timeout);
  if (ready == -1) return -1;
  if (ready == 0) {
    errno = error_timeout;
    return -1;
  }
  sockaddr_storage peer;
  socklen_t peerlen = sizeof peer;
  // Writable says only that the attempt is over, since a failed one also wakes select; a peer
  // address exists only after success.
  if (getpeername(s, net::any(&peer), &peerlen) == 0) {
    ndelay_off(s);
    return 0;
  }
  // The attempt failed; reading returns its error and leaves it in errno.
  char scratch;
  ssize_t r = read(s, &scratch, 1);
  (void)r;
  return -1;
}

int timeoutconn(int s, const char ip[4], uint16 port, int timeout) {
  sockaddr_in sa = net::address4(ip, port);
  return net::connect_within(s, net::any(&sa), sizeof sa, timeout);
}
