/*
 * Moves an area by allocate, copy, free; n must be at least m.
 */
#include "mem/alloc.h"

#include <cstring>

int alloc_re(char **x, unsigned int m, unsigned int n) {
  char *y = alloc(n);
  if (!y) return 0;
  if (m) std::memcpy(y, *x, m);
  alloc_free(*x);
  *x = y;
  return 1;
}
