#include "error/error.h"
#include "io/readclose.h"

#include <cerrno>
#include <unistd.h>

static int fail(int fd) {
  int e = errno;
  close(fd);
  errno = e;
  return -1;
}

int slurpclose(int fd, stralloc *sa, unsigned int chunk) {
  // A read of 0 bytes would look like the end of the input.
  if (!chunk) {
    errno = EINVAL;
    return fail(fd);
  }
  for (;;) {
    if (!stralloc_readyplus(sa, chunk)) return fail(fd);
    ssize_t r = read(fd, sa->data + sa->length, chunk);
    if (r == -1) {
      if (errno == error_intr) continue;
      return fail(fd);
    }
    if (r == 0) {
      close(fd);
      return 0;
    }
    sa->length += static_cast<unsigned int>(r);
  }
}
