/*
 * Opens a path and leaves the descriptor to readclose, which closes it even on failure.
 */
#include "error/error.h"
#include "io/readclose.h"
#include "unix/open.h"

int openreadclose(const char *path, stralloc *sa, unsigned int chunk) {
  int fd = open_read(path);
  if (fd == -1) return errno == error_noent ? 0 : -1;
  return readclose(fd, sa, chunk) == -1 ? -1 : 1;
}
