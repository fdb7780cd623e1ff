/*
 * Compares like str_diff but stops after limit bytes; with a limit of 0 any strings are equal.
 */
#include "base/str.h"

int str_diffn(const char *s, const char *t, unsigned int limit) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  for (; limit; --limit, ++a, ++b) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (!*b) return 0;
  }
  return 0;
}
