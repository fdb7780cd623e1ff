#ifndef VELMO_UNIX_WAIT_H
#define VELMO_UNIX_WAIT_H

/* Reaping children. The status is the system's waitpid encoding. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Waits for that child, repeating interrupted waits: its process ID, or -1. */
int wait_pid(int *status, int pid);
/* Any one child that has ended: its process ID; 0 when none has ended yet;
   -1 on failure (no children at all, for one). Never waits. */
int wait_nohang(int *status);

VELMO_END_DECLS

#endif
