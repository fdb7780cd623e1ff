#ifndef VELMO_MAIL_HEADERBODY_H
#define VELMO_MAIL_HEADERBODY_H

/* Splits a stored message into header fields and body lines.

   onfield gets each header field whole, continuation lines included;
   onheaderend is called once, when the header is over; onbodyline gets each
   body line. Every field and line ends in "\n" (one is added to a last line
   without it). The strings passed belong to this module and are valid only
   during the call.

   A "From " line in the header becomes the field "MBOX-Line: From ...". The
   header ends at a blank line, which is the body's first line, or at the
   first line hfield_valid rejects, which is then the body's second line
   after an added blank one.

   0 at the end of the input; -1 on a read error or exhausted memory. Not
   reentrant. */

#include "../base/export.h"
#include "../io/substdio.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

int headerbody(substdio *ss, void (*onfield)(stralloc *field), void (*onheaderend)(void),
               void (*onbodyline)(stralloc *line));

VELMO_END_DECLS

#endif
