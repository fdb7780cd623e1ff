#include "base/case.h"

// As case_lowers: only capitals are written.
void case_lowerb(char *s, unsigned int n) {
  for (; n; --n, ++s)
    if (static_cast<unsigned char>(*s - 'A') < 26) *s = static_cast<char>(*s + 32);
}
