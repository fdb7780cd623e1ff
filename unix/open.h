#ifndef VELMO_UNIX_OPEN_H
#define VELMO_UNIX_OPEN_H

/* How the system opens files. All but open_excl open non-blocking, so that
   opening a FIFO never waits for the other end. -1 with errno on failure. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

int open_read(const char *path);   /* existing file, for reading */
int open_write(const char *path);  /* existing file, for writing; never creates or truncates */
int open_trunc(const char *path);  /* creates (0644) or empties */
int open_append(const char *path); /* creates (0600); writes land at the end */
int open_excl(const char *path);   /* creates (0644); fails if the path exists */

VELMO_END_DECLS

#endif
