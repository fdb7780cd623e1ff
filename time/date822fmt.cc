#include "time/date822fmt.h"

#include "base/fmt.h"
#include "time/date_impl.h"

#include <ctime>

namespace {

using velmo::cal::montab;

// Appends with a null s only counting.
struct Out {
  char *s;
  unsigned int len = 0;
  void put(unsigned int n) {
    len += n;
    if (s) s += n;
  }
};

} // namespace

unsigned int date822fmt(char *s, const datetime *dt) {
  long u = datetime_untai(dt);

  // The local wall-clock time, read back as if it were UTC, gives the zone
  // offset. A time the system cannot convert is written in UTC.
  datetime local;
  long l = u;
  std::time_t tt = static_cast<std::time_t>(u);
  std::tm tm;
  if (!localtime_r(&tt, &tm)) {
    datetime_tai(&local, u);
  } else {
    local.year = tm.tm_year;
    local.month = tm.tm_mon;
    local.monthday = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    l = datetime_untai(&local);
  }

  Out o{s};
  o.put(fmt_uint(o.s, static_cast<unsigned int>(local.monthday)));
  o.put(fmt_str(o.s, " "));
  o.put(fmt_str(o.s, montab[local.month]));
  o.put(fmt_str(o.s, " "));
  o.put(velmo::cal::fmt_year(o.s, local.year + 1900L));
  o.put(fmt_str(o.s, " "));
  o.put(fmt_uint0(o.s, static_cast<unsigned int>(local.hour), 2));
  o.put(fmt_str(o.s, ":"));
  o.put(fmt_uint0(o.s, static_cast<unsigned int>(local.minute), 2));
  o.put(fmt_str(o.s, ":"));
  o.put(fmt_uint0(o.s, static_cast<unsigned int>(local.second), 2));

  unsigned long n;
  if (u > l) {
    o.put(fmt_str(o.s, " -"));
    n = static_cast<unsigned long>(u - l + 30) / 60;
  } else {
    o.put(fmt_str(o.s, " +"));
    n = static_cast<unsigned long>(l - u + 30) / 60;
  }
  o.put(fmt_uint0(o.s, static_cast<unsigned int>(n / 60), 2));
  o.put(fmt_uint0(o.s, static_cast<unsigned int>(n % 60), 2));
  o.put(fmt_str(o.s, "\n"));
  return o.len;
}
