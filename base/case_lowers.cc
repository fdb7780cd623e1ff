#include "base/case.h"
#include "base/case_impl.h"

void case_lowers(char *s) {
  for (; *s; ++s) *s = static_cast<char>(velmo::casefold::lower(static_cast<unsigned char>(*s)));
}
