#include "mem/alloc.h"
#include "error/error.h"

#include <cstdlib>

// Kept alone in this source so a program (or a test) can supply its own alloc.
char *alloc(unsigned int n) {
  void *x = std::malloc(n ? n : 1);
  if (!x) errno = error_nomem;
  return static_cast<char *>(x);
}
