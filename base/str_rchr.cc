/*
 * Measures the string, then searches backwards; the NUL lies outside the searched range, hence its
 * own case.
 */
#include "base/str.h"

#include <cstring>

unsigned int str_rchr(const char *s, int c) {
  unsigned int len = static_cast<unsigned int>(std::strlen(s));
  if ((c & 255) == 0) return len;
  const void *hit = memrchr(s, c & 255, len);
  return hit ? static_cast<unsigned int>(static_cast<const char *>(hit) - s) : len;
}
