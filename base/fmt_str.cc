/*
 * Measures t first, so a null s still gets the length.
 */
#include "base/fmt.h"

#include <cstring>

unsigned int fmt_str(char *s, const char *t) {
  auto len = static_cast<unsigned int>(std::strlen(t));
  if (s) std::memcpy(s, t, len);
  return len;
}
