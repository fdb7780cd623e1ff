/*
 * Folds a time into one double, which suits durations; near 2^62 doubles lie 512 or more apart.
 */
#include "time/taia.h"

double taia_approx(const struct taia *t) {
  return static_cast<double>(t->seconds.label) + taia_frac(t);
}
