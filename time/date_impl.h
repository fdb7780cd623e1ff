#ifndef VELMO_TIME_DATE_IMPL_H
#define VELMO_TIME_DATE_IMPL_H

#include "base/fmt.h"

namespace velmo::cal {

constexpr const char *montab[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes (or with a null s, measures) a full year, with a minus sign
// before 1 AD.
inline unsigned int fmt_year(char *s, long year) {
  if (year >= 0) return fmt_ulong(s, static_cast<unsigned long>(year));
  if (s) *s++ = '-';
  return 1 + fmt_ulong(s, 0UL - static_cast<unsigned long>(year));
}

} // namespace velmo::cal

#endif
