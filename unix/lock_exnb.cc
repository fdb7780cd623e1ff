/*
 * Returns -1 at once if another open file holds the lock.
 */
#include "unix/lock.h"

#include <sys/file.h>

int lock_exnb(int fd) { return flock(fd, LOCK_EX | LOCK_NB); }
