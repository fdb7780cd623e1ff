#ifndef VELMO_TIME_DATETIME_IMPL_H
#define VELMO_TIME_DATETIME_IMPL_H

// Year arithmetic shared by the conversions in both directions. Divisions
// round toward minus infinity, so years before 1 AD follow the same cycles
// as later ones instead of folding onto them.

namespace velmo::cal {

constexpr long floordiv(long a, long b) {
  long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr long floormod(long a, long b) { return a - floordiv(a, b) * b; }

constexpr long seconds_per_day = 86400;

// Day number (1970-01-01 is 0) of a calendar date; month may be any int,
// year is the full year.
constexpr long days_of(long year, long month, long monthday) {
  long y = year;
  long m = month;
  if (m >= 2) {
    m -= 2;
  } else {
    m += 10;
    y -= 1;
  }
  // Day in a year that starts on 1 March, so the leap day comes last.
  long d = ((monthday - 1) * 10 + 5 + 306 * m) / 10;
  if (d == 365) {
    y -= 3;
    d = 1460;
  } else {
    d += 365 * floormod(y, 4);
  }
  y = floordiv(y, 4);
  d += 1461 * floormod(y, 25);
  y = floordiv(y, 25);
  if (d == 36524) {
    y -= 3;
    d = 146096;
  } else {
    d += 36524 * floormod(y, 4);
  }
  y = floordiv(y, 4);
  return d + 146097 * (y - 5) + 11017;
}

} // namespace velmo::cal

#endif
