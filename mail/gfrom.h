#ifndef VELMO_MAIL_GFROM_H
#define VELMO_MAIL_GFROM_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* 1 when the len bytes at s begin, after any number of '>', with "From ";
   such a line would be taken for a message separator in a mailbox. */
int gfrom(const char *s, int len);

VELMO_END_DECLS

#endif
