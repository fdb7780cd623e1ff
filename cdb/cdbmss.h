#ifndef VELMO_CDB_CDBMSS_H
#define VELMO_CDB_CDBMSS_H

/* Writes a constant database in one pass: records stream out through a
   1024-byte buffer as they are added, the hash tables follow them at the
   end, and the header is written last over the 2048 bytes skipped at the
   start. A file whose length would pass 4 GiB - 1 is refused with EFBIG:
   cdbmss_add refuses such a record without writing anything, and
   cdbmss_finish refuses tables that would not fit.

   After any -1 the file is unusable. The builder's memory is given back
   when cdbmss_finish returns, whatever it returns; a caller that gives up
   after a failed cdbmss_add calls cdbmake_free(&state->maker). The writer
   neither syncs nor closes the descriptor. The descriptor must be
   seekable and opened without O_APPEND: with it the header would land at
   the end of the file, and cdbmss_finish would still return 0. */

#include "../base/export.h"
#include "../base/uint32.h"
#include "cdbmake.h"
#include "../io/substdio.h"

VELMO_BEGIN_DECLS

typedef struct cdbmss {
  char outbuf[1024];
  cdbmake maker;
  substdio out;
  char scratch[8];
  uint32 offset; /* where the next byte put into out lands */
  int fd;
} cdbmss;

/* fd: open for writing and seekable. 0, or -1 when the seek fails. */
int cdbmss_start(cdbmss *c, int fd);
/* 0, or -1 (write failure, memory exhausted, or EFBIG). */
int cdbmss_add(cdbmss *c, const char *key, unsigned int keylen, const char *data,
               unsigned int datalen);
/* 0 when the whole file is written; afterwards offset is its length. */
int cdbmss_finish(cdbmss *c);

VELMO_END_DECLS

#endif
