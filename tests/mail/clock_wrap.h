#ifndef VELMO_TESTS_MAIL_CLOCK_WRAP_H
#define VELMO_TESTS_MAIL_CLOCK_WRAP_H

// The program is linked with --wrap=now. While shared_clock is set, every
// call of the library's now() returns a value step seconds past the one
// before, across all processes that share the clock's memory; otherwise now()
// is the real time.

#include <atomic>

extern std::atomic<long> *shared_clock;
constexpr long clock_step = 1000;

#endif
