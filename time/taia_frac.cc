/*
 * Scales attoseconds to nanoseconds first, then the sum to seconds.
 */
#include "time/taia.h"

double taia_frac(const struct taia *t) {
  return (t->attoseconds * 0.000000001 + t->nanoseconds) * 0.000000001;
}
