/*
 * Clamps the count to the printable years, splits it with datetime_tai and appends the fields one
 * by one to a single static buffer.
 */
#include "time/myctime.h"

#include "base/fmt.h"
#include "time/date_impl.h"
#include "time/datetime.h"

namespace {

constexpr const char *daytab[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
using velmo::cal::montab;

// 20 bytes before the year, the year, the newline and the NUL: the year
// has eight characters at most.
char result[30];

// The year field counts from 1900: -9999999 - 1900 prints as -9999999, eight characters with the
// sign, so 20 + 8 + newline + NUL fills result's 30 bytes exactly.
constexpr datetime first_fit = {0, 0, 0, 0, 1, 0, 0, -9999999 - 1900};
constexpr datetime last_fit = {23, 59, 59, 0, 31, 0, 11, 99999999 - 1900};

} // namespace

char *myctime(long t) {
  // The clamp comes before the split: a longer year would run past result.
  if (t < datetime_untai(&first_fit)) t = datetime_untai(&first_fit);
  if (t > datetime_untai(&last_fit)) t = datetime_untai(&last_fit);
  datetime dt;
  datetime_tai(&dt, t);

  char *s = result;
  s += fmt_str(s, daytab[dt.weekday]);
  s += fmt_str(s, " ");
  s += fmt_str(s, montab[dt.month]);
  s += fmt_str(s, " ");
  s += fmt_uint0(s, static_cast<unsigned int>(dt.monthday), 2);
  s += fmt_str(s, " ");
  s += fmt_uint0(s, static_cast<unsigned int>(dt.hour), 2);
  s += fmt_str(s, ":");
  s += fmt_uint0(s, static_cast<unsigned int>(dt.minute), 2);
  s += fmt_str(s, ":");
  s += fmt_uint0(s, static_cast<unsigned int>(dt.second), 2);
  s += fmt_str(s, " ");
  s += velmo::cal::fmt_year(s, dt.year + 1900L);
  s += fmt_str(s, "\n");
  *s = 0;
  return result;
}
