#ifndef VELMO_TIME_DATE822FMT_H
#define VELMO_TIME_DATE822FMT_H

#include "../base/export.h"
#include "datetime.h"

VELMO_BEGIN_DECLS

/* Room that date822fmt needs for any record. */
#define DATE822FMT 60

/* Writes the UTC time of dt as an RFC 822 date in local time with a numeric
   zone offset and a newline ("4 Jul 2003 12:34:56 -0700\n"); returns its
   length. No NUL. A null s only measures. */
unsigned int date822fmt(char *s, const datetime *dt);

VELMO_END_DECLS

#endif
