/*
 * Repeats waitpid only after error_intr; other failures return -1.
 */
#include "unix/sys_impl.h"
#include "unix/wait.h"

#include <sys/wait.h>

int wait_pid(int *status, int pid) {
  return velmo::sys::retry([&] { return waitpid(pid, status, 0); });
}
