#include "mem/grow_impl.h"
#include "mem/ipalloc.h"

static_assert(sizeof(ipalloc_element) == 8);

int ipalloc_readyplus(ipalloc *list, unsigned int n) { return velmo::grow::readyplus(list, n, 10); }

// e may be one of the list's own elements: it is read before the area moves.
int ipalloc_append(ipalloc *list, const ipalloc_element *e) {
  ipalloc_element copy = *e;
  if (!ipalloc_readyplus(list, 1)) return 0;
  list->elements[list->length++] = copy;
  return 1;
}
