/*
 * Adds O_NONBLOCK to the status flags already set on fd.
 */
#include "unix/ndelay.h"

#include <fcntl.h>

int ndelay_on(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }
