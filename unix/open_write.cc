/*
 * Opens for writing; a FIFO without a reader fails with ENXIO.
 */
#include "unix/open.h"

#include <fcntl.h>

int open_write(const char *path) { return open(path, O_WRONLY | O_NONBLOCK); }
