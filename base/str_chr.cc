#include "base/str.h"

#include <string.h>

unsigned int str_chr(const char *s, int c) {
  // strchrnul stops at the NUL, which is exactly the "not found" index.
  return static_cast<unsigned int>(strchrnul(s, c & 255) - s);
}
