#include "error/error.h"
#include "unix/wait.h"

#include <sys/wait.h>

int wait_pid(int *status, int pid) {
  for (;;) {
    int r = waitpid(pid, status, 0);
    if (r == -1 && errno == error_intr) continue;
    return r;
  }
}
