#include "base/case.h"
#include "base/case_impl.h"

using namespace velmo::casefold;

void case_lowerb(char *s, unsigned int n) {
  auto *p = reinterpret_cast<unsigned char *>(s);
  for (; n >= 16; n -= 16, p += 16) {
    v16 v = lower(load(p));
    std::memcpy(p, &v, sizeof v);
  }
  for (; n; --n, ++p) *p = lower(*p);
}
