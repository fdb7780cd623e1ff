#include "mem/stralloc.h"

int stralloc_append(stralloc *sa, const char *c) {
  if (!stralloc_readyplus(sa, 1)) return 0;
  sa->data[sa->length++] = *c;
  return 1;
}
