#ifndef VELMO_IO_GETLN_H
#define VELMO_IO_GETLN_H

/* Line reading from a substdio input stream. A line ends with the
   separator byte the caller names; the last line of the input may lack it. */

#include "../base/export.h"
#include "substdio.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

/* 0 with *len >= 1: the line is sa's content followed by *len bytes at
   *piece, inside the stream's area (valid until the stream is used again).
   0 with *len == 0: end of input; sa holds the partial last line.
   -1: read error or exhausted memory.

   Nothing is lost on -1: every byte of the unfinished line is either in sa
   (the start of the line, moved there before the failure) or still unread
   in the stream. sa is emptied by the next call, so a caller that resumes
   keeps sa's content and puts it in front of what the next call returns;
   no byte is then lost or seen twice. */
int getln2(substdio *ss, stralloc *sa, char **piece, unsigned int *len, int sep);
/* 0 with *match 1: sa holds a line ending in sep; with *match 0: end of
   input, sa holds what was left. -1 on failure, *match untouched; as for
   getln2, sa then holds the start of the line and the stream the rest. */
int getln(substdio *ss, stralloc *sa, int *match, int sep);

VELMO_END_DECLS

#endif
