/*
 * Replaces one string's contents with another's, handing the source's bytes and length to
 * stralloc_copyb.
 */
#include "mem/stralloc.h"

int stralloc_copy(stralloc *sa, const stralloc *from) {
  return stralloc_copyb(sa, from->data, from->length);
}
