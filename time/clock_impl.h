#ifndef VELMO_TIME_CLOCK_IMPL_H
#define VELMO_TIME_CLOCK_IMPL_H

// The clock of the library's own deadlines and intervals. taia_now gives the
// time of day, which an administrator or a time daemon may step by hours;
// a deadline taken from it would stretch or shrink by the step. This clock
// only ever moves forward at the pace of real time, from an arbitrary start:
// its readings are compared with each other and never shown as dates.

#include "time/taia.h"

namespace velmo::clock {

void stamp(struct taia *t);

} // namespace velmo::clock

#endif
