#include "base/case.h"
#include "base/case_impl.h"

using velmo::casefold::lower;

void case_lowerb(char *s, unsigned int n) {
  auto *p = reinterpret_cast<unsigned char *>(s);
  for (; n; --n, ++p) *p = lower(*p);
}
