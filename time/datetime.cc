#include "time/datetime.h"
#include "time/datetime_impl.h"

#include <climits>

namespace {

using namespace velmo::cal;

constexpr long first_second = days_of(INT_MIN + 1900L, 0, 1) * seconds_per_day;
constexpr long last_second =
    days_of(INT_MAX + 1900L, 11, 31) * seconds_per_day + seconds_per_day - 1;

// First day of each month of a year that starts on 1 March.
constexpr int month_start[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

} // namespace

void datetime_tai(datetime *dt, long t) {
  if (t < first_second) t = first_second;
  if (t > last_second) t = last_second;
  long days = floordiv(t, seconds_per_day);
  long secs = t - days * seconds_per_day;
  dt->second = static_cast<int>(secs % 60);
  dt->minute = static_cast<int>(secs / 60 % 60);
  dt->hour = static_cast<int>(secs / 3600);
  dt->weekday = static_cast<int>(floormod(days + 4, 7)); // 1970-01-01 was a Thursday

  // Peel 400-year, century, four-year and year cycles off the days since
  // 0000-03-01; the last day of a long cycle stays in its last short one.
  long z = days + 719468;
  long year = 400 * floordiv(z, 146097);
  long d = floormod(z, 146097);
  long c = d / 36524;
  if (c == 4) c = 3;
  d -= 36524 * c;
  long q = d / 1461;
  d -= 1461 * q;
  long y = d / 365;
  if (y == 4) y = 3;
  d -= 365 * y;
  year += 100 * c + 4 * q + y;

  int m = static_cast<int>((10 * d + 4) / 306);
  dt->monthday = static_cast<int>(d) - month_start[m] + 1;
  if (m < 10) {
    dt->month = m + 2;
    dt->aux = static_cast<int>(d) + 59 + (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
  } else {
    dt->month = m - 10;
    dt->aux = static_cast<int>(d) - 306;
    ++year;
  }
  dt->year = static_cast<int>(year - 1900);
}
