#include "time/clock_impl.h"

#include <ctime>

void velmo::clock::stamp(struct taia *t) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  t->seconds.label = static_cast<unsigned long long>(now.tv_sec);
  t->nanoseconds = static_cast<uint32>(now.tv_nsec);
  t->attoseconds = 0;
}
