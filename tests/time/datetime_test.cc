/*
 * Checks the conversion between seconds since the start of 1970 and a calendar record with years
 * counted from 1900 and months from 0. Fixed dates pin down datetime_untai; expect_inverse then
 * sends counts through datetime_tai and back, so the two functions vouch for each other. gmtime_r
 * and timegm serve as an independent reference for years 1 to 9999, and separate tests cover year
 * 0 and the limits of an int year. At the end now() is held against the system clock.
 */
#include "time/datetime.h"
#include "time/now.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <random>

namespace {

// Takes the date as people write it and shifts it to the record's bases: 2000, 2, 29 becomes year
// 100, month 1, monthday 29. The empty braces zero the time of day, weekday and aux.
datetime midnight(int year, int month, int monthday) {
  datetime dt{};
  dt.year = year - 1900;
  dt.month = month - 1;
  dt.monthday = monthday;
  return dt;
}

TEST(DatetimeUntai, KnownDays) {
  struct Case {
    int year, month, day;
    long seconds;
  } cases[] = {
      {1970, 1, 1, 0},          {2000, 2, 29, 951782400},
      {2000, 3, 1, 951868800},  {1904, 2, 29, -2077747200},
      {2036, 3, 1, 2087942400}, {1901, 12, 14, -2147472000},
      {2100, 3, 1, 4107542400}, {1900, 3, 1, -2203891200}, // centuries without a leap day
  };
  for (const auto &c : cases) {
    datetime dt = midnight(c.year, c.month, c.day);
    dt.weekday = 99; // ignored
    // datetime_tai puts the day of the year here; datetime_untai must work from year, month and
    // monthday without it.
    dt.aux = -7;
    EXPECT_EQ(datetime_untai(&dt), c.seconds) << c.year << "-" << c.month << "-" << c.day;
  }
}

// 03:14:08 on that day is 2^31, one more than a signed 32-bit count can hold.
TEST(DatetimeUntai, ExactBeyond2038) {
  datetime dt = midnight(2038, 1, 19);
  dt.hour = 3;
  dt.minute = 14;
  dt.second = 8;
  EXPECT_EQ(datetime_untai(&dt), 2147483648L);
  dt = midnight(2500, 1, 1);
  EXPECT_EQ(datetime_untai(&dt), 16725225600L);
}

// dt starts uninitialised, so datetime_tai has to set each field that datetime_untai reads. A
// failed ASSERT returns from this helper alone; the caller's loop goes on with its next count.
void expect_inverse(long t) {
  datetime dt;
  datetime_tai(&dt, t);
  ASSERT_EQ(datetime_untai(&dt), t);
  ASSERT_GE(dt.hour, 0);
  ASSERT_LE(dt.hour, 23);
  ASSERT_GE(dt.monthday, 1);
  ASSERT_LE(dt.monthday, 31);
  ASSERT_GE(dt.month, 0);
  ASSERT_LE(dt.month, 11);
  ASSERT_GE(dt.weekday, 0);
  ASSERT_LE(dt.weekday, 6);
}

TEST(DatetimeTai, InverseOverRandomCounts) {
  std::mt19937_64 rng(7);
  // Mostly near now, some anywhere the record can hold, negative included.
  std::uniform_int_distribution<long> near(-5000000000L, 10000000000L);
  // 6e16 seconds are about 1.9 billion years, which still fits an int year, so no count here
  // saturates.
  std::uniform_int_distribution<long> far(-60000000000000000L, 60000000000000000L);
  for (int i = 0; i < 200000; ++i) {
    expect_inverse(near(rng));
    expect_inverse(far(rng));
  }
  // Both sides of a day's edge, before and after 1970: -1 is 23:59:59 on 31 December 1969. The
  // last two are the final seconds of 28 and 29 February 2000.
  for (long t : {0L, -1L, 86399L, 86400L, -86400L, -86401L, 951782399L, 951868799L})
    expect_inverse(t);
}

TEST(DatetimeTai, AgreesWithSystemCalendar) {
  std::mt19937_64 rng(11);
  // Years 1 to 9999 in the system's calendar.
  std::uniform_int_distribution<long> any(-62135596800L, 253402300799L);
  for (int i = 0; i < 100000; ++i) {
    long t = any(rng);
    std::time_t tt = t;
    std::tm tm;
    ASSERT_TRUE(gmtime_r(&tt, &tm));
    datetime dt;
    datetime_tai(&dt, t);
    ASSERT_EQ(dt.year, tm.tm_year) << t;
    ASSERT_EQ(dt.month, tm.tm_mon) << t;
    ASSERT_EQ(dt.monthday, tm.tm_mday) << t;
    ASSERT_EQ(dt.hour, tm.tm_hour) << t;
    ASSERT_EQ(dt.minute, tm.tm_min) << t;
    ASSERT_EQ(dt.second, tm.tm_sec) << t;
    ASSERT_EQ(dt.weekday, tm.tm_wday) << t;
    ASSERT_EQ(dt.aux, tm.tm_yday) << t;
    // timegm may rewrite the tm it is given, so it comes after the field comparisons.
    ASSERT_EQ(datetime_untai(&dt), static_cast<long>(timegm(&tm))) << t;
  }
}

TEST(DatetimeTai, YearsBeforeOneAD) {
  // Leap days and weekdays keep their cycles before year 1: 29 February of
  // year 0 (-1900 since 1900) is its own day, a Tuesday.
  datetime feb28 = midnight(0, 2, 28), feb29 = midnight(0, 2, 29), mar1 = midnight(0, 3, 1);
  EXPECT_EQ(datetime_untai(&feb29) - datetime_untai(&feb28), 86400);
  EXPECT_EQ(datetime_untai(&mar1) - datetime_untai(&feb29), 86400);
  datetime dt;
  datetime_tai(&dt, datetime_untai(&feb29));
  EXPECT_EQ(dt.year, -1900);
  EXPECT_EQ(dt.month, 1);
  EXPECT_EQ(dt.monthday, 29);
  EXPECT_EQ(dt.weekday, 2);
  // Year 0 divides by 400 and so is a leap year: 366 days to the next 1 January.
  datetime y1 = midnight(1, 1, 1), y0 = midnight(0, 1, 1);
  EXPECT_EQ(datetime_untai(&y1) - datetime_untai(&y0), 366L * 86400);
}

TEST(DatetimeTai, CountsBeyondTheRecordSaturate) {
  struct Case {
    const char *name;
    long count;
    int year, month, monthday, hour, second;
    long outward; // one second further out than the edge
  } cases[] = {
      {"last second", LONG_MAX, INT_MAX, 11, 31, 23, 59, 1},
      {"first second", LONG_MIN, INT_MIN, 0, 1, 0, 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    datetime dt;
    datetime_tai(&dt, c.count);
    EXPECT_EQ(dt.year, c.year);
    EXPECT_EQ(dt.month, c.month);
    EXPECT_EQ(dt.monthday, c.monthday);
    EXPECT_EQ(dt.hour, c.hour);
    EXPECT_EQ(dt.second, c.second);
    // The saturated record gives the last count that fits. That count must survive a round trip,
    // while one second further out must land on the same record. This also covers the minute,
    // which is not compared above: were it below 59 at the upper end, edge + 1 would still fit and
    // come back different.
    long edge = datetime_untai(&dt);
    expect_inverse(edge);
    datetime_tai(&dt, edge + c.outward);
    EXPECT_EQ(datetime_untai(&dt), edge);
  }
}

TEST(Now, IsTheSystemClock) {
  // Readings on both sides of now() let the second change between the calls without failing the
  // test.
  long before = static_cast<long>(std::time(nullptr));
  long t = now();
  long after = static_cast<long>(std::time(nullptr));
  EXPECT_LE(before, t);
  EXPECT_LE(t, after);
  EXPECT_GT(t, 1700000000L);
}

} // namespace
