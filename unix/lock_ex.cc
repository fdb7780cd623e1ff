/*
 * Waits for the lock; a caught signal can end the wait.
 */
#include "unix/lock.h"

#include <sys/file.h>

int lock_ex(int fd) { return flock(fd, LOCK_EX); }
