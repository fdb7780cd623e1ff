#ifndef VELMO_UNIX_LOCK_H
#define VELMO_UNIX_LOCK_H

/* Exclusive flock locks: held by the open file, released when its last
   descriptor closes. */

#ifdef __cplusplus
extern "C" {
#endif

int lock_ex(int fd);
int lock_exnb(int fd);

#ifdef __cplusplus
}
#endif

#endif
