/*
 * Skips leading '>' bytes, then looks for the separator: ">>From x" matches.
 */
#include "mail/gfrom.h"

#include "base/str.h"

int gfrom(const char *s, int len) {
  while (len > 0 && *s == '>') {
    ++s;
    --len;
  }
  // The length is tested first, so the comparison stays within len bytes.
  return len >= 5 && !str_diffn(s, "From ", 5);
}
