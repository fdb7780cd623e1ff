#include "base/case.h"

void case_lowers(char *s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s - 'A') < 26) *s = static_cast<char>(*s + 32);
}
