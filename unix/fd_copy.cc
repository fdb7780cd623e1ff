/*
 * Tests from before closing to, so a bad from costs nothing.
 */
#include "unix/fd.h"

#include <fcntl.h>
#include <unistd.h>

int fd_copy(int to, int from) {
  if (to == from) return 0;
  if (fcntl(from, F_GETFL, 0) == -1) return -1;
  close(to);
  return fcntl(from, F_DUPFD, to) == -1 ? -1 : 0;
}
