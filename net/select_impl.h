#ifndef VELMO_NET_SELECT_IMPL_H
#define VELMO_NET_SELECT_IMPL_H

// Waiting on one descriptor with select, which can only describe
// descriptors below FD_SETSIZE: others are refused rather than written
// outside the set.

#include "error/error.h"

#include <sys/select.h>

namespace velmo::net {

enum class Wait { read, write };

// 1 when fd became ready within the given seconds, 0 when the time ran
// out, -1 when the wait failed (errno says why).
inline int wait_ready(int fd, Wait dir, int seconds) {
  if (fd < 0) {
    errno = error_badf;
    return -1;
  }
  if (fd >= FD_SETSIZE) {
    errno = error_inval;
    return -1;
  }
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{seconds, 0};
  fd_set *r = dir == Wait::read ? &set : nullptr;
  fd_set *w = dir == Wait::write ? &set : nullptr;
  if (select(fd + 1, r, w, nullptr, &tv) == -1) return -1;
  return FD_ISSET(fd, &set) ? 1 : 0;
}

} // namespace velmo::net

#endif
