#include "error/error.h"
#include "io/readclose.h"
#include "unix/sys_impl.h"

#include <unistd.h>

namespace {

int fail(int fd) {
  velmo::sys::close_keeping_errno(fd);
  return -1;
}

} // namespace

int slurpclose(int fd, stralloc *sa, unsigned int chunk) {
  // A read of 0 bytes would look like the end of the input.
  if (!chunk) {
    errno = error_inval;
    return fail(fd);
  }
  for (;;) {
    if (!stralloc_readyplus(sa, chunk)) return fail(fd);
    ssize_t r = velmo::sys::retry([&] { return read(fd, sa->data + sa->length, chunk); });
    if (r == -1) return fail(fd);
    if (r == 0) {
      close(fd);
      return 0;
    }
    sa->length += static_cast<unsigned int>(r);
  }
}
