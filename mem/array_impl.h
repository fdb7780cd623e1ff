#ifndef VELMO_MEM_ARRAY_IMPL_H
#define VELMO_MEM_ARRAY_IMPL_H

#include "mem/alloc.h"
#include "mem/grow_impl.h"

namespace velmo::grow {

// Readiness for n more elements of a list record (elements, length,
// capacity), with the list's own slack. The first area is exact.
template <typename List> int readyplus(List *list, unsigned int n, unsigned int slack) {
  constexpr unsigned int unit = sizeof *list->elements;
  if (list->elements) {
    std::uint64_t want = std::uint64_t{list->length} + n;
    if (list->capacity >= want) return 1;
    unsigned int cap;
    if (!capacity(want, slack, unit, &cap)) return 0;
    char *area = reinterpret_cast<char *>(list->elements);
    if (!alloc_re(&area, list->capacity * unit, cap * unit)) return 0;
    list->elements = reinterpret_cast<decltype(list->elements)>(area);
    list->capacity = cap;
    return 1;
  }
  if (!exact(n, unit)) return 0;
  char *area = alloc(n * unit);
  if (!area) return 0;
  list->elements = reinterpret_cast<decltype(list->elements)>(area);
  list->length = 0;
  list->capacity = n;
  return 1;
}

} // namespace velmo::grow

#endif
