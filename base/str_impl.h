#ifndef VELMO_BASE_STR_IMPL_H
#define VELMO_BASE_STR_IMPL_H

#include <cstring>
#include <limits>

namespace velmo::str {

// The length of s, for operations that take a C string and count in T:
// false when it does not fit, so a long string is refused and never cut
// down to its length modulo the count's range.
template <typename T> inline bool length(const char *s, T *n) {
  std::size_t len = std::strlen(s);
  if (len > static_cast<std::size_t>(std::numeric_limits<T>::max())) return false;
  *n = static_cast<T>(len);
  return true;
}

} // namespace velmo::str

#endif
