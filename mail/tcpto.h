#ifndef VELMO_MAIL_TCPTO_H
#define VELMO_MAIL_TCPTO_H

/* The table of remote hosts that recently timed out, shared by all
   delivery processes through queue/lock/tcpto under an exclusive lock.
   The file holds 16-byte records in its first 1024 bytes: address (4),
   signed error count (1), reserved (3), low 32 bits of the time of the last
   counted timeout, little-endian (4), reserved (4). It is never created or
   extended here; tcpto_clean fills an existing one with zeros. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

extern char tcpto_buf[1024];

/* 1: skip the address now; 0: try it (also when the table is unusable). */
int tcpto(const char *ip);
/* Records the outcome of a connection attempt to ip, made right after
   tcpto(ip) (a success clears only a record that call found):
   flagerr nonzero for a timeout, 0 for success. */
void tcpto_err(const char *ip, int flagerr);
/* Zeroes the first 1024 bytes of ../lock/tcpto. 0 done; -1 the file could
   not be opened or written. */
int tcpto_clean(void);

VELMO_END_DECLS

#endif
