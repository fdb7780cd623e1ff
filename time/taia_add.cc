#include "time/taia.h"

// Every operand field is read before t is written: t may be u or v.
void taia_add(struct taia *t, const struct taia *u, const struct taia *v) {
  unsigned long long label = u->seconds.label + v->seconds.label;
  uint32 nano = u->nanoseconds + v->nanoseconds;
  uint32 atto = u->attoseconds + v->attoseconds;
  if (atto > 999999999) {
    atto -= 1000000000;
    ++nano;
  }
  if (nano > 999999999) {
    nano -= 1000000000;
    ++label;
  }
  t->seconds.label = label;
  t->nanoseconds = nano;
  t->attoseconds = atto;
}
