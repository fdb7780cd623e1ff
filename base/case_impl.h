#ifndef VELMO_BASE_CASE_IMPL_H
#define VELMO_BASE_CASE_IMPL_H

#include <cstring>

namespace velmo::casefold {

inline unsigned char lower(unsigned char c) { return static_cast<unsigned char>(c - 'A') < 26 ? c + 32 : c; }

// Sixteen bytes at a time: the compiler turns these vector operations into
// plain SSE2 on x86-64 and into their equivalents elsewhere.
typedef unsigned char v16 __attribute__((vector_size(16)));

inline v16 load(const unsigned char *p) {
  v16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline v16 lower(v16 v) {
  v16 upper = (v16)((v - (unsigned char)'A') < (unsigned char)26);
  return v + (upper & (unsigned char)32);
}

inline bool same(v16 a, v16 b) {
  v16 ne = (v16)(a != b);
  unsigned long long w[2];
  std::memcpy(w, &ne, sizeof w);
  return (w[0] | w[1]) == 0;
}

} // namespace velmo::casefold

#endif
