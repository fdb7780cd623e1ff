/*
 * Empties an existing file but keeps its mode; 0644 is for new ones.
 */
#include "unix/open.h"

#include <fcntl.h>

int open_trunc(const char *path) {
  return open(path, O_WRONLY | O_NONBLOCK | O_CREAT | O_TRUNC, 0644);
}
