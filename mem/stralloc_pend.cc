#include "mem/stralloc.h"

int stralloc_append(stralloc *sa, const char *c) {
  char byte = *c; // before growth, which may free the area c points into
  if (!stralloc_readyplus(sa, 1)) return 0;
  sa->data[sa->length++] = byte;
  return 1;
}
