#include "time/datetime.h"
#include "time/datetime_impl.h"

// All in long: dates after 2038 and far before 1901 come out exact.
long datetime_untai(const datetime *dt) {
  long d = velmo::cal::days_of(dt->year + 1900L, dt->month, dt->monthday);
  return ((d * 24 + dt->hour) * 60 + dt->minute) * 60 + dt->second;
}
