/*
 * Measures s, then appends; an uncountable length fails before sa is touched.
 */
#include "base/str_impl.h"
#include "error/error.h"
#include "mem/stralloc.h"

int stralloc_cats(stralloc *sa, const char *s) {
  unsigned int n;
  if (!velmo::str::length(s, &n)) {
    errno = error_nomem;
    return 0;
  }
  return stralloc_catb(sa, s, n);
}
