/*
 * Checks how iopause turns a deadline and a current time into a poll timeout, and what it leaves
 * in revents. The linker sends the library's poll calls to __wrap_poll, which records the request,
 * then either fails with a chosen errno or calls the real poll, normally without waiting. The
 * tests steer it through the globals polls, sleepless and fail_with, which the fixture resets
 * before each test.
 */
#include "time/iopause.h"
#include "time/taia.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// The library's calls to poll land here (-Wl,--wrap=poll); the wait time
// they ask for is recorded, and only the real poll decides readiness.
extern "C" int __real_poll(struct pollfd *fds, nfds_t n, int timeout);

namespace {
// The arguments as iopause passed them, before sleepless replaces the timeout with 0.
struct PollCall {
  nfds_t count;
  int timeout;
};
std::vector<PollCall> polls;
bool sleepless = true; // the real poll is asked to wait 0 ms
int fail_with = 0;     // when set, poll fails with this errno
} // namespace

// The call is recorded before the failure branch, so failed polls count too. That branch leaves
// fds untouched. C linkage keeps the name as the linker's wrap option expects it.
extern "C" int __wrap_poll(struct pollfd *fds, nfds_t n, int timeout) {
  polls.push_back({n, timeout});
  if (fail_with) {
    errno = fail_with;
    return -1;
  }
  return __real_poll(fds, n, sleepless ? 0 : timeout);
}

namespace {

// Returns stamp moved s seconds and ns nanoseconds later; ns must stay below 1000000000 to be a
// proper fraction.
taia stamp_plus(const taia &stamp, unsigned long long s, uint32 ns) {
  taia d{{s}, ns, 0}, t;
  taia_add(&t, &stamp, &d);
  return t;
}

class Iopause : public ::testing::Test {
protected:
  // Tests here leave sleepless false or fail_with set, which would otherwise leak into the next
  // one.
  void SetUp() override {
    polls.clear();
    sleepless = true;
    fail_with = 0;
  }
};

TEST_F(Iopause, WaitTime) {
  const taia stamp{{(1ULL << 62) + 1700000000}, 250000500, 0};
  taia before;
  // One attosecond, the smallest step: a deadline that little before the stamp must already give a
  // timeout of 0, while an equal one gives 20.
  taia one{{0}, 0, 1};
  taia_sub(&before, &stamp, &one);
  // The expected timeout is the remaining time in whole milliseconds, rounded down and capped at
  // 1000 s, plus 20. So 1.5 s gives 1520, 999999 ns gives 0 + 20, and 1000001 ns gives 1 + 20. The
  // cap also keeps 2^40 s from overflowing the int.
  struct Case {
    taia deadline;
    int ms;
  } cases[] = {
      {before, 0},
      {stamp, 20},
      {stamp_plus(stamp, 0, 500000), 20},
      {stamp_plus(stamp, 1, 500000000), 1520},
      {stamp_plus(stamp, 0, 999999), 20},
      {stamp_plus(stamp, 0, 1000001), 21},
      {stamp_plus(stamp, 1000, 0), 1000020},
      {stamp_plus(stamp, 1000, 1000000), 1000020},
      {stamp_plus(stamp, 2000, 0), 1000020},
      {stamp_plus(stamp, 1ULL << 40, 0), 1000020},
  };
  for (const auto &c : cases) {
    polls.clear();
    iopause(nullptr, 0, &c.deadline, &stamp);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].timeout, c.ms)
        << c.deadline.seconds.label - stamp.seconds.label << " s " << c.deadline.nanoseconds;
    EXPECT_EQ(polls[0].count, 0u);
  }
}

TEST_F(Iopause, ClearsStaleReadinessAndReportsReady) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // Both entries start with readiness bits set although nothing has been written, so a zero
  // afterwards means they were cleared.
  iopause_fd x[2] = {{sv[0], IOPAUSE_READ, static_cast<short>(0x7fff)},
                     {sv[1], IOPAUSE_READ, POLLIN}};
  taia now;
  taia_now(&now);
  iopause(x, 2, &now, &now);
  EXPECT_EQ(x[0].revents, 0);
  EXPECT_EQ(x[1].revents, 0);

  ASSERT_EQ(write(sv[1], "x", 1), 1);
  iopause(x, 2, &now, &now);
  EXPECT_EQ(x[0].revents & POLLIN, POLLIN);
  EXPECT_EQ(x[1].revents, 0);
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[1].count, 2u);

  // An interrupted poll leaves nothing looking ready.
  fail_with = EINTR;
  // x[0] still has POLLIN from the call before and the failing wrapper does not touch fds, so the
  // zero must come from iopause itself.
  iopause(x, 2, &now, &now);
  EXPECT_EQ(x[0].revents, 0);
  EXPECT_EQ(x[1].revents, 0);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(Iopause, CountZeroSleeps) {
  // This test needs the real wait: 100 ms to the deadline plus 20. Just a lower bound is checked
  // on the time taken, as a busy machine may wake the process late.
  sleepless = false;
  taia start, deadline, end, took;
  taia_now(&start);
  deadline = stamp_plus(start, 0, 100000000);
  iopause(nullptr, 0, &deadline, &start);
  taia_now(&end);
  taia_sub(&took, &end, &start);
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0].timeout, 120);
  EXPECT_GE(taia_approx(&took), 0.1);
}

} // namespace
