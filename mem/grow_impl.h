#ifndef VELMO_MEM_GROW_IMPL_H
#define VELMO_MEM_GROW_IMPL_H

#include "error/error.h"

#include <climits>
#include <cstdint>

namespace velmo::grow {

// The growth rule shared by strings and lists: room for `want` units plus an
// eighth plus `slack`. Sums are taken wide and refused when the capacity, or
// its size in bytes, would not fit in 32 bits, so nothing ever wraps.
inline bool capacity(std::uint64_t want, unsigned int slack, unsigned int unit,
                     unsigned int *result) {
  std::uint64_t cap = want + want / 8 + slack;
  if (cap * unit > UINT_MAX) {
    errno = error_nomem;
    return false;
  }
  *result = static_cast<unsigned int>(cap);
  return true;
}

// A first area is exactly the size asked for; it too must fit in 32 bits.
inline bool exact(std::uint64_t want, unsigned int unit) {
  if (want * unit > UINT_MAX) {
    errno = error_nomem;
    return false;
  }
  return true;
}

} // namespace velmo::grow

#endif
