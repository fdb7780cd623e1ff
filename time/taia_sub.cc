#include "time/taia.h"

// t = u - v. Every operand field is read before t is written: t may be u
// or v. A wrapped unsigned difference shows as a result above the minuend.
void taia_sub(struct taia *t, const struct taia *u, const struct taia *v) {
  unsigned long long label = u->seconds.label - v->seconds.label;
  uint32 unano = u->nanoseconds;
  uint32 uatto = u->attoseconds;
  uint32 nano = unano - v->nanoseconds;
  uint32 atto = uatto - v->attoseconds;
  if (atto > uatto) {
    atto += 1000000000;
    --nano;
  }
  if (nano > unano) {
    nano += 1000000000;
    --label;
  }
  t->seconds.label = label;
  t->nanoseconds = nano;
  t->attoseconds = atto;
}
