/*
 * Makes alloc fail with error_nomem while the counter is above zero, and otherwise serves it from
 * malloc.
 */
#include "alloc_fail.h"

#include "error/error.h"
#include "mem/alloc.h"

#include <cstdlib>

int alloc_failures = 0;

char *alloc(unsigned int n) {
  if (alloc_failures > 0) {
    --alloc_failures;
    errno = error_nomem;
    return nullptr;
  }
  // malloc(0) may return null, which would look like exhaustion here.
  void *x = std::malloc(n ? n : 1);
  if (!x) errno = error_nomem;
  return static_cast<char *>(x);
}
