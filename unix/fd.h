#ifndef VELMO_UNIX_FD_H
#define VELMO_UNIX_FD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes `to` refer to the open file of `from`; fd_move also closes `from`.
   0 or -1; on failure `from` stays open. */
int fd_copy(int to, int from);
int fd_move(int to, int from);

#ifdef __cplusplus
}
#endif

#endif
