/*
 * O_EXCL makes the existence check and the creation one step.
 */
#include "unix/open.h"

#include <fcntl.h>

int open_excl(const char *path) { return open(path, O_WRONLY | O_CREAT | O_EXCL, 0644); }
