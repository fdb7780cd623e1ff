/*
 * Makes a duration: a plain count without the 2^62 offset.
 */
#include "time/taia.h"

void taia_uint(struct taia *t, unsigned int s) {
  t->seconds.label = s;
  t->nanoseconds = 0;
  t->attoseconds = 0;
}
