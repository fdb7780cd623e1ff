/*
 * Makes room in a string before bytes are stored: stralloc_ready takes a total size,
 * stralloc_readyplus an amount beyond the current length.
 */
#include "mem/grow_impl.h"
#include "mem/stralloc.h"

int stralloc_ready(stralloc *sa, unsigned int n) {
  return velmo::grow::ready(sa->data, sa->length, sa->capacity, n, 30);
}

int stralloc_readyplus(stralloc *sa, unsigned int n) {
  // Added in 64 bits so the sum cannot wrap: 4294967295 + 1 stays 4294967296. Without an area the
  // length counts as 0.
  std::uint64_t want = (sa->data ? std::uint64_t{sa->length} : 0) + n;
  return velmo::grow::ready(sa->data, sa->length, sa->capacity, want, 30);
}
