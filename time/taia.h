#ifndef VELMO_TIME_TAIA_H
#define VELMO_TIME_TAIA_H

/* A TAI time with nanoseconds and attoseconds, each 0 to 999999999 when
   normalised. Deadlines are absolute times: taia_now plus a duration made
   by taia_uint. The result record of taia_add and taia_sub may be either
   operand. The packed form is 16 bytes: the packed tai, then nanoseconds
   and attoseconds, 4 bytes each, big-endian. */

#include "../base/export.h"
#include "../base/uint32.h"
#include "tai.h"

VELMO_BEGIN_DECLS

typedef struct taia {
  struct tai seconds;
  uint32 nanoseconds;
  uint32 attoseconds;
} taia;

#define TAIA_PACK 16

void taia_now(struct taia *t);
void taia_uint(struct taia *t, unsigned int s);
void taia_add(struct taia *t, const struct taia *u, const struct taia *v);
void taia_sub(struct taia *t, const struct taia *u, const struct taia *v);
int taia_less(const struct taia *t, const struct taia *u);
double taia_frac(const struct taia *t);
double taia_approx(const struct taia *t);
void taia_pack(char *out, const struct taia *t);

VELMO_END_DECLS

#endif
