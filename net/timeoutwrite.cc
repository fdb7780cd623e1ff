/*
 * Writes once to a descriptor after waiting a limited time for it to become writable.
 */
#include "error/error.h"
#include "net/select_impl.h"
#include "unix/sys_impl.h"
#include "net/timeout.h"

#include <unistd.h>

namespace net = velmo::net;

int timeoutwrite(int timeout, int fd, char *buf, unsigned int len) {
  int ready = net::wait_ready(fd, net::Wait::write, timeout);
  if (ready == -1) return -1;
  if (ready == 0) {
    errno = error_timeout;
    return -1;
  }
  // The count may be less than len; sending the rest is up to the caller.
  return static_cast<int>(write(fd, buf, velmo::sys::capped(len)));
}
