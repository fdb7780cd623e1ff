#include "base/scan.h"

unsigned int scan_ulong(const char *s, unsigned long *u) {
  unsigned int pos = 0;
  unsigned long result = 0;
  for (unsigned long c; (c = static_cast<unsigned char>(s[pos]) - '0') < 10; ++pos)
    result = result * 10 + c;
  *u = result;
  return pos;
}
