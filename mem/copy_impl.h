#ifndef VELMO_MEM_COPY_IMPL_H
#define VELMO_MEM_COPY_IMPL_H

#include "mem/stralloc.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace velmo::mem {

// Copies n bytes between areas that do not overlap. Up to 64 bytes are
// moved inline, as two fixed-size copies that overlap in the middle; that
// spares the short appends that make up most of a program's string work a
// call into the C library.
inline void copy(char *to, const char *from, unsigned int n) {
  auto pair = [&](auto size) {
    constexpr unsigned int k = decltype(size)::value;
    std::memcpy(to, from, k);
    std::memcpy(to + n - k, from + n - k, k);
  };
  if (n >= 16) {
    if (n <= 32) return pair(std::integral_constant<unsigned int, 16>{});
    if (n <= 64) {
      std::memcpy(to, from, 32);
      std::memcpy(to + n - 32, from + n - 32, 32);
      return;
    }
    std::memcpy(to, from, n);
    return;
  }
  if (n >= 8) return pair(std::integral_constant<unsigned int, 8>{});
  if (n >= 4) return pair(std::integral_constant<unsigned int, 4>{});
  if (n) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Whether b points into the string's area (its bytes may be given back to
// an operation on the same string). Compared as integers: pointers into
// different objects have no order.
inline bool within(const stralloc *sa, const char *b) {
  auto p = reinterpret_cast<std::uintptr_t>(b);
  auto d = reinterpret_cast<std::uintptr_t>(sa->data);
  return sa->data && p >= d && p - d < sa->capacity;
}

} // namespace velmo::mem

#endif
