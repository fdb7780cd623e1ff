#include "time/iopause.h"

namespace {

// Milliseconds to sleep: 0 once the deadline has passed, else the time
// left plus a 20 ms margin, so a caller that wakes finds the deadline
// behind its next stamp; at most 1000 s at once.
int wait_ms(const struct taia *deadline, const struct taia *stamp) {
  if (taia_less(deadline, stamp)) return 0;
  struct taia left;
  taia_sub(&left, deadline, stamp);
  double d = taia_approx(&left);
  if (d > 1000.0) return 1000020;
  return static_cast<int>(d * 1000.0 + 20.0);
}

} // namespace

void iopause(iopause_fd *x, unsigned int len, const struct taia *deadline,
             const struct taia *stamp) {
  int ms = wait_ms(deadline, stamp);
  for (unsigned int i = 0; i < len; ++i) x[i].revents = 0;
  // A failed poll is not reported: with every revents cleared the caller
  // sees nothing ready and falls back on its deadline test.
  poll(x, len, ms);
}
