#include "base/case.h"

// Only capitals are written: a string without them may lie in read-only
// memory, and a shared mapping keeps its pages clean.
void case_lowers(char *s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s - 'A') < 26) *s = static_cast<char>(*s + 32);
}
