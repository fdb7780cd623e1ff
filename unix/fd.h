#ifndef VELMO_UNIX_FD_H
#define VELMO_UNIX_FD_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Makes `to` refer to the open file of `from`; fd_move also closes `from`.
   0 or -1; on failure `from` stays open. */
int fd_copy(int to, int from);
int fd_move(int to, int from);

VELMO_END_DECLS

#endif
