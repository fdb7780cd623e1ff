#ifndef VELMO_MAIL_HFIELD_H
#define VELMO_MAIL_HFIELD_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Nonzero when the len bytes at s can begin a header field: a name of
   printable ASCII other than colon, then optional blanks (spaces, tabs),
   then a colon. */
int hfield_valid(const char *s, unsigned int len);

VELMO_END_DECLS

#endif
