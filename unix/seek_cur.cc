/*
 * Reads the position by moving zero bytes from it.
 */
#include "unix/seek.h"

#include <unistd.h>

seek_pos seek_cur(int fd) { return static_cast<seek_pos>(lseek(fd, 0, SEEK_CUR)); }
