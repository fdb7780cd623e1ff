/*
 * Asks for any child with -1; WNOHANG returns without waiting.
 */
#include "unix/wait.h"

#include <sys/wait.h>

int wait_nohang(int *status) { return waitpid(-1, status, WNOHANG); }
