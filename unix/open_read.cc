/*
 * Opens for reading; O_NONBLOCK stays set for later reads too.
 */
#include "unix/open.h"

#include <fcntl.h>

int open_read(const char *path) { return open(path, O_RDONLY | O_NONBLOCK); }
