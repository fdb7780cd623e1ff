/*
 * Clears O_NONBLOCK and writes the other status flags back unchanged.
 */
#include "unix/ndelay.h"

#include <fcntl.h>

int ndelay_off(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK); }
