#ifndef VELMO_MEM_GROW_IMPL_H
#define VELMO_MEM_GROW_IMPL_H

#include "mem/alloc_impl.h"

#include <cstdint>

namespace velmo::grow {

// The growth rule shared by strings and lists, over an area of T with its
// length and capacity: readiness for `want` elements in all. A first area is
// exactly `want` long (the length starts at 0); a larger one is room for
// `want` plus an eighth plus `slack`. Sums are taken wide and refused when
// the capacity's size in bytes would not fit in 32 bits, so nothing wraps;
// a refusal leaves the record as it was.
template <typename T>
int ready(T *&area, unsigned int &length, unsigned int &capacity, std::uint64_t want,
          unsigned int slack) {
  if (area) {
    if (capacity >= want) return 1;
    std::uint64_t cap = want + want / 8 + slack;
    if (!mem::realloc_array(&area, capacity, cap)) return 0;
    capacity = static_cast<unsigned int>(cap);
    return 1;
  }
  T *fresh = mem::alloc_array<T>(want);
  if (!fresh) return 0;
  area = fresh;
  length = 0;
  capacity = static_cast<unsigned int>(want);
  return 1;
}

// Readiness for n more elements of a list record (elements, length,
// capacity), with the list's own slack.
template <typename List> int readyplus(List *list, unsigned int n, unsigned int slack) {
  std::uint64_t want = (list->elements ? std::uint64_t{list->length} : 0) + n;
  return ready(list->elements, list->length, list->capacity, want, slack);
}

} // namespace velmo::grow

#endif
