#include "unix/ndelay.h"

#include <sys/ioctl.h>

// The same switch as ndelay_on.cc, made through the descriptor's ioctl
// instead of its status flags; a build links one of the two.
int ndelay_on(int fd) {
  int on = 1;
  return ioctl(fd, FIONBIO, &on);
}
