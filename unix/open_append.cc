/*
 * Opens for appending; 0600, less the umask, applies only on creation.
 */
#include "unix/open.h"

#include <fcntl.h>

int open_append(const char *path) {
  return open(path, O_WRONLY | O_NONBLOCK | O_CREAT | O_APPEND, 0600);
}
