/*
 * Moves to pos counted from the start, hiding the resulting offset.
 */
#include "unix/seek.h"

#include <unistd.h>

int seek_set(int fd, seek_pos pos) {
  return lseek(fd, static_cast<off_t>(pos), SEEK_SET) == -1 ? -1 : 0;
}
