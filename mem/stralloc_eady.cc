#include "mem/alloc.h"
#include "mem/grow_impl.h"
#include "mem/stralloc.h"

namespace {

int ready(stralloc *sa, std::uint64_t want) {
  if (sa->data) {
    if (sa->capacity >= want) return 1;
    unsigned int cap;
    if (!velmo::grow::capacity(want, 30, 1, &cap)) return 0;
    if (!alloc_re(&sa->data, sa->capacity, cap)) return 0;
    sa->capacity = cap;
    return 1;
  }
  if (!velmo::grow::exact(want, 1)) return 0;
  sa->length = 0;
  sa->data = alloc(static_cast<unsigned int>(want));
  if (!sa->data) return 0;
  sa->capacity = static_cast<unsigned int>(want);
  return 1;
}

} // namespace

int stralloc_ready(stralloc *sa, unsigned int n) { return ready(sa, n); }

int stralloc_readyplus(stralloc *sa, unsigned int n) {
  return ready(sa, (sa->data ? std::uint64_t{sa->length} : 0) + n);
}
