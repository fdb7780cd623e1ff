#ifndef VELMO_MEM_COPY_IMPL_H
#define VELMO_MEM_COPY_IMPL_H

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

} // namespace velmo::mem

#endif
