/*
 * Checks s against prefix bytewise; an empty prefix matches even an empty s.
 */
#include "base/str.h"

int str_start(const char *s, const char *prefix) {
  for (;; ++s, ++prefix) {
    if (!*prefix) return 1;
    if (*s != *prefix) return 0;
  }
}
