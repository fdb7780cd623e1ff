/*
 * Reduces the new offset to 0, so callers test only for -1.
 */
#include "unix/seek.h"

#include <unistd.h>

int seek_end(int fd) { return lseek(fd, 0, SEEK_END) == -1 ? -1 : 0; }
