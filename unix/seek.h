#ifndef VELMO_UNIX_SEEK_H
#define VELMO_UNIX_SEEK_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* A file position, as wide as the platform's long; (seek_pos) -1 is failure. */
typedef unsigned long seek_pos;

int seek_set(int fd, seek_pos pos); /* 0 or -1 */
int seek_end(int fd);               /* 0 or -1 */
seek_pos seek_cur(int fd);          /* the position, or -1 */

VELMO_END_DECLS

#endif
