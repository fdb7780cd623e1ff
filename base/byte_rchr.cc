/*
 * Searches backwards with memrchr and turns its null result into the count n.
 */
#include "base/byte.h"

#include <string.h>

unsigned int byte_rchr(const char *s, unsigned int n, int c) {
  if (n == 0) return 0;
  const void *hit = memrchr(s, c & 255, n);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : n;
}
