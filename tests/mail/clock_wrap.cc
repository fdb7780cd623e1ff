/*
 * Answers now() from a shared atomic counter when one is set.
 */
#include "clock_wrap.h"

std::atomic<long> *shared_clock = nullptr;

extern "C" long __real_now(void);

extern "C" long __wrap_now(void) {
  if (!shared_clock) return __real_now();
  return shared_clock->fetch_add(clock_step) + clock_step;
}
