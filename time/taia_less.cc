/*
 * Compares the fields from most to least significant, which needs normalised operands; equal times
 * give 0.
 */
#include "time/taia.h"

int taia_less(const struct taia *t, const struct taia *u) {
  if (t->seconds.label != u->seconds.label) return t->seconds.label < u->seconds.label;
  if (t->nanoseconds != u->nanoseconds) return t->nanoseconds < u->nanoseconds;
  return t->attoseconds < u->attoseconds;
}
