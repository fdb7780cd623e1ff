#include "time/date822fmt.h"
#include "time/datetime.h"
#include "time/myctime.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

using velmo::test::run;

std::string zone_file(const std::string &zone) { return "/usr/share/zoneinfo/" + zone; }

velmo::test::RunOptions in_zone(const std::string &zone) {
  velmo::test::RunOptions opts;
  opts.env = {"TZ=" + zone, "LC_ALL=C"};
  return opts;
}

// date822fmt of a UTC second in the named zone, from a fresh process.
std::string date822_in(const std::string &zone, long t) {
  auto r = run({DATE822_AT, std::to_string(t)}, in_zone(zone));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The system's own RFC 822 date of that second, without the weekday and
// with the day of the month unpadded.
std::string system_date(const std::string &zone, long t, const char *format = "-R") {
  auto r = run({"/bin/date", "-d", "@" + std::to_string(t), format}, in_zone(zone));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string without_weekday(std::string rfc) {
  rfc = rfc.substr(rfc.find(", ") + 2);
  if (rfc[0] == '0') rfc.erase(0, 1);
  return rfc;
}

TEST(Date822fmt, RealZones) {
  struct Case {
    const char *zone;
    long t;
    const char *offset;      // what date822fmt writes
    const char *full_offset; // the zone's offset to the second
  } cases[] = {
      {"UTC", 1057347296, "+0000", "+00:00:00"},
      {"Asia/Kolkata", 1057347296, "+0530", "+05:30:00"},
      {"America/Los_Angeles", 1057347296, "-0700", "-07:00:00"}, // 4 Jul 2003, summer time
      {"America/Los_Angeles", 1073000000, "-0800", "-08:00:00"},
      // Mean solar times of the nineteenth century: the offset rounds to the
      // nearest minute, and a half minute away from zero.
      {"Europe/Amsterdam", -3000000000, "+0020", "+00:19:32"},
      {"America/New_York", -3000000000, "-0456", "-04:56:02"},
      {"Africa/Monrovia", 0, "-0045", "-00:44:30"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zone);
    ASSERT_EQ(access(zone_file(c.zone).c_str(), R_OK), 0)
        << "zone data missing: install Debian's tzdata (apt-get install tzdata)";
    std::string ours = date822_in(c.zone, c.t);
    ASSERT_EQ(system_date(c.zone, c.t, "+%::z"), std::string(c.full_offset) + "\n");
    std::string theirs = without_weekday(system_date(c.zone, c.t));
    ASSERT_GT(ours.size(), 6u);
    // Everything up to the offset as the system writes it; the system cuts
    // seconds off the offset where date822fmt rounds them.
    EXPECT_EQ(ours.substr(0, ours.size() - 6), theirs.substr(0, theirs.size() - 6));
    EXPECT_EQ(ours.substr(ours.size() - 6), std::string(c.offset) + "\n");
  }
}

TEST(Date822fmt, ExampleText) {
  auto out = date822_in("America/Los_Angeles", 1057347296);
  EXPECT_EQ(out, "4 Jul 2003 12:34:56 -0700\n");
  EXPECT_EQ(date822_in("UTC", 1057347296), "4 Jul 2003 19:34:56 +0000\n");
  EXPECT_EQ(date822_in("UTC", 253402300799), "31 Dec 9999 23:59:59 +0000\n");
}

TEST(Date822fmt, NullDestinationMeasures) {
  datetime dt;
  datetime_tai(&dt, 1057347296);
  char buf[DATE822FMT + 1];
  std::memset(buf, '#', sizeof buf);
  unsigned int len = date822fmt(buf, &dt);
  EXPECT_EQ(date822fmt(nullptr, &dt), len);
  EXPECT_EQ(buf[len - 1], '\n');
  EXPECT_EQ(buf[len], '#');
}

TEST(Date822fmt, ExtremeRecordsStayInTheArea) {
  for (long t : {LONG_MAX, LONG_MIN, 0L}) {
    datetime dt;
    datetime_tai(&dt, t);
    EXPECT_LE(date822fmt(nullptr, &dt), static_cast<unsigned int>(DATE822FMT));
  }
  datetime wild = {INT_MAX, INT_MAX, INT_MAX, 0, INT_MAX, 0, INT_MAX, INT_MAX};
  EXPECT_LE(date822fmt(nullptr, &wild), static_cast<unsigned int>(DATE822FMT));
}

TEST(Myctime, Texts) {
  struct Case {
    long t;
    const char *text;
  } cases[] = {
      {0, "Thu Jan 01 00:00:00 1970\n"},
      {1057347296, "Fri Jul 04 19:34:56 2003\n"},
      {-1, "Wed Dec 31 23:59:59 1969\n"},
      {951782400, "Tue Feb 29 00:00:00 2000\n"},
      {253402300800, "Sat Jan 01 00:00:00 10000\n"},
      {-62135596800, "Mon Jan 01 00:00:00 1\n"},
      {-62135596801, "Sun Dec 31 23:59:59 0\n"},
      {-62198755200, "Fri Jan 01 00:00:00 -1\n"},
      // Years that need more than eight characters: the nearest one that fits.
      {LONG_MAX, "Fri Dec 31 23:59:59 99999999\n"},
      {LONG_MIN, "Mon Jan 01 00:00:00 -9999999\n"},
  };
  for (const auto &c : cases) EXPECT_STREQ(myctime(c.t), c.text) << c.t;
}

TEST(Myctime, OneSharedArea) {
  char *first = myctime(0);
  char *second = myctime(86400 * 9);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Sat Jan 10 00:00:00 1970\n");
}

} // namespace
