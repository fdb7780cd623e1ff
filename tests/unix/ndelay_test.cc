// Built twice: with the library's ndelay_on, and with VELMO_NDELAY_IOCTL
// against the alternative module that switches through ioctl.

#include "unix/ndelay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#ifdef VELMO_NDELAY_IOCTL
// Renames the suite in the TEST lines below, so the results of the two builds can be told apart.
#define Ndelay NdelayIoctl
#endif

namespace {

TEST(Ndelay, OnAndOffTouchOnlyNonblocking) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Gives the descriptor another flag to lose: a switch that wrote O_NONBLOCK alone, instead of
  // adding it to the flags already set, would drop O_APPEND and fail the comparison with start.
  fcntl(p[1], F_SETFL, O_APPEND);
  int start = fcntl(p[1], F_GETFL);
  ASSERT_EQ(start & O_NONBLOCK, 0);
  EXPECT_EQ(ndelay_on(p[1]), 0);
  EXPECT_EQ(fcntl(p[1], F_GETFL), start | O_NONBLOCK);
  EXPECT_EQ(ndelay_on(p[1]), 0) << "already on";
  EXPECT_EQ(fcntl(p[1], F_GETFL), start | O_NONBLOCK);
  char c;
  EXPECT_EQ(ndelay_on(p[0]), 0);
  EXPECT_EQ(read(p[0], &c, 1), -1) << "an empty pipe no longer blocks";
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(ndelay_off(p[1]), 0);
  EXPECT_EQ(fcntl(p[1], F_GETFL), start);
  close(p[0]);
  close(p[1]);
}

TEST(Ndelay, ClosedDescriptorFails) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(ndelay_on(p[0]), -1);
  EXPECT_EQ(ndelay_off(p[0]), -1);
}

} // namespace
