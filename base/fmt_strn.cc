/*
 * Takes at most limit bytes of t, which then needs no NUL.
 */
#include "base/fmt.h"

#include <cstring>

unsigned int fmt_strn(char *s, const char *t, unsigned int limit) {
  auto len = static_cast<unsigned int>(strnlen(t, limit));
  if (s) std::memcpy(s, t, len);
  return len;
}
