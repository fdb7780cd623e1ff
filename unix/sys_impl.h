#ifndef VELMO_UNIX_SYS_IMPL_H
#define VELMO_UNIX_SYS_IMPL_H

// The few system-call patterns every module needs, written once: repeating
// a call a signal interrupted, bounding one call's count so its result fits
// an int, closing on a failure path without losing the errno that tells why,
// and a guard that closes a descriptor on every way out of a scope.

#include "error/error.h"

#include <unistd.h>

extern "C" char **environ;

namespace velmo::sys {

// Calls op until it does not fail with error_intr; its last result.
template <typename Op> auto retry(Op op) {
  for (;;) {
    auto r = op();
    if (r == -1 && errno == error_intr) continue;
    return r;
  }
}

// The most one read or write is asked to move: the count it reports is an
// int in the stream and socket interfaces.
constexpr unsigned int most_per_call = 1u << 30;

constexpr unsigned int capped(unsigned int len) {
  return len > most_per_call ? most_per_call : len;
}

inline void close_keeping_errno(int fd) {
  int e = errno;
  close(fd);
  errno = e;
}

// Owns a descriptor until release(); closing it keeps errno, so a failure
// path returns with the reason of the failure, not of the close.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ != -1) close_keeping_errno(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

} // namespace velmo::sys

#endif
