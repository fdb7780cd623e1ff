#ifndef VELMO_TIME_DATETIME_H
#define VELMO_TIME_DATETIME_H

/* Calendar fields of a seconds count (seconds since 1970-01-01 00:00:00
   UTC, every day 86400 seconds), in the proleptic Gregorian calendar. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct datetime {
  int hour;     /* 0..23 */
  int minute;   /* 0..59 */
  int second;   /* 0..59 */
  int weekday;  /* 0..6, 0 = Sunday */
  int monthday; /* 1..31 */
  int aux;      /* day of the year, 0..365; nothing reads it */
  int month;    /* 0..11, 0 = January */
  int year;     /* years since 1900 */
} datetime;

/* The seconds count of the record's UTC time. Reads year, month,
   monthday, hour, minute and second only. */
long datetime_untai(const datetime *dt);

/* Fills every field with the UTC calendar time of t; datetime_untai gives t
   back. Counts whose year does not fit the record are taken as the first or
   last second the record can hold. */
void datetime_tai(datetime *dt, long t);

VELMO_END_DECLS

#endif
