#ifndef VELMO_MEM_ALLOC_IMPL_H
#define VELMO_MEM_ALLOC_IMPL_H

// Typed arrays from alloc. Sizes are 32 bits at the interface, so a count
// whose size in bytes does not fit is refused as exhaustion (error_nomem)
// rather than wrapped into a small area.

#include "error/error.h"
#include "mem/alloc.h"

#include <climits>
#include <cstdint>

namespace velmo::mem {

// Whether n units of `unit` bytes fit in 32 bits; error_nomem when not.
inline bool fits(std::uint64_t n, std::uint64_t unit) {
  if (n > UINT_MAX / unit) {
    errno = error_nomem;
    return false;
  }
  return true;
}

// An array of n T from the allocator given (alloc unless the caller passes
// its own), or null.
template <typename T, typename Alloc = char *(*)(unsigned int)>
T *alloc_array(std::uint64_t n, Alloc from = alloc) {
  if (!fits(n, sizeof(T))) return nullptr;
  return reinterpret_cast<T *>(from(static_cast<unsigned int>(n * sizeof(T))));
}

// Moves *area (m elements) to a new array of n, keeping the first m; on
// failure *area is untouched.
template <typename T> bool realloc_array(T **area, unsigned int m, std::uint64_t n) {
  if (!fits(n, sizeof(T))) return false;
  char *x = reinterpret_cast<char *>(*area);
  if (!alloc_re(&x, m * static_cast<unsigned int>(sizeof(T)),
                static_cast<unsigned int>(n * sizeof(T))))
    return false;
  *area = reinterpret_cast<T *>(x);
  return true;
}

template <typename T> void free_array(T *area) { alloc_free(reinterpret_cast<char *>(area)); }

} // namespace velmo::mem

#endif
