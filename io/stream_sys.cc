#include "io/buffer.h"
#include "io/substdio.h"

#include "unix/sys_impl.h"

#include <unistd.h>

// A stream operation returns an int, so one call never moves more than
// fits in one.
using velmo::sys::capped;

int substdio_sysread(int fd, char *buf, int len) {
  return static_cast<int>(read(fd, buf, capped(len)));
}
int substdio_syswrite(int fd, char *buf, int len) {
  return static_cast<int>(write(fd, buf, capped(len)));
}
int buffer_sysread(int fd, char *buf, unsigned int len) {
  return static_cast<int>(read(fd, buf, capped(len)));
}
int buffer_syswrite(int fd, char *buf, unsigned int len) {
  return static_cast<int>(write(fd, buf, capped(len)));
}
