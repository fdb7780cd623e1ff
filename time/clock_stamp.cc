#include "time/clock_impl.h"

#include <atomic>
#include <ctime>

namespace {
// Set for good once the monotonic clock has failed to give a reading.
std::atomic<bool> monotonic_failed{false};
} // namespace

void velmo::clock::stamp(struct taia *t) {
  timespec now{};
  if (!monotonic_failed.load(std::memory_order_relaxed)) {
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
      t->seconds.label = static_cast<unsigned long long>(now.tv_sec);
      t->nanoseconds = static_cast<uint32>(now.tv_nsec);
      t->attoseconds = 0;
      return;
    }
    monotonic_failed.store(true, std::memory_order_relaxed);
  }
  // Without it (a sandbox may refuse the call) the time of day still moves,
  // where a reading left at zero would hold every wait open for ever. Its
  // readings lie far beyond any monotonic one, so a deadline taken before the
  // switch is behind the next stamp: that wait ends rather than hangs.
  taia_now(t);
}
