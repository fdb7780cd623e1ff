#include "io/buffer.h"
#include "io/substdio.h"

#include <unistd.h>

namespace {

// A stream operation returns an int, so one call never moves more than
// fits in one.
constexpr unsigned int most = 1u << 30;

unsigned int capped(unsigned int len) { return len > most ? most : len; }

} // namespace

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
