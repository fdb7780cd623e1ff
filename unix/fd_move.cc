/*
 * Closes from only once the copy onto to has succeeded.
 */
#include "unix/fd.h"

#include <unistd.h>

int fd_move(int to, int from) {
  if (to == from) return 0;
  if (fd_copy(to, from) == -1) return -1;
  close(from);
  return 0;
}
