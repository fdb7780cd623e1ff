#ifndef VELMO_TIME_TAI_H
#define VELMO_TIME_TAI_H

/* A TAI seconds label. For an absolute time, label is 2^62 plus the TAI
   seconds since 1970-01-01 00:00:00 TAI; for a duration, a plain count of
   seconds. The packed form is the label in 8 bytes, big-endian. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct tai {
  unsigned long long label;
} tai;

#define TAI_PACK 8

void tai_pack(char *out, const struct tai *t);

VELMO_END_DECLS

#endif
