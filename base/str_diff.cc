/*
 * Compares two strings byte by byte as unsigned values, so 0x80 sorts after 'z'.
 */
#include "base/str.h"

int str_diff(const char *s, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (!*b) return 0;
  }
}
