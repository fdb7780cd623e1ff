/*
 * Delegates to stralloc_catb, with data and length read before any growth.
 */
#include "mem/stralloc.h"

int stralloc_cat(stralloc *sa, const stralloc *from) {
  return stralloc_catb(sa, from->data, from->length);
}
