#include "time/taia.h"

#include <sys/time.h>

namespace {
// 2^62 labels 1970-01-01 00:00:00 TAI; TAI runs 10 seconds ahead of the
// clock's UTC seconds. No leap-second table is kept.
constexpr unsigned long long epoch = 4611686018427387914ULL;
} // namespace

void taia_now(struct taia *t) {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  t->seconds.label = static_cast<unsigned long long>(static_cast<long long>(now.tv_sec)) + epoch;
  // The middle of the microsecond the clock reports.
  t->nanoseconds = static_cast<uint32>(1000 * now.tv_usec + 500);
  t->attoseconds = 0;
}
