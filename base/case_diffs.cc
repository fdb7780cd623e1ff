/*
 * Walks both strings together up to the first folded difference or the end.
 */
#include "base/case.h"
#include "base/case_impl.h"

using velmo::casefold::lower;

int case_diffs(const char *s, const char *t) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *b = reinterpret_cast<const unsigned char *>(t);
  for (;; ++a, ++b) {
    unsigned char x = lower(*a), y = lower(*b);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    // x equals y here, so both strings end together.
    if (!y) return 0;
  }
}
