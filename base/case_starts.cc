/*
 * Walks text and prefix together, ignoring ASCII case.
 */
#include "base/case.h"
#include "base/case_impl.h"

using velmo::casefold::lower;

int case_starts(const char *s, const char *prefix) {
  const auto *a = reinterpret_cast<const unsigned char *>(s);
  const auto *p = reinterpret_cast<const unsigned char *>(prefix);
  for (;; ++a, ++p) {
    if (!*p) return 1;
    // If s ends first, its NUL differs from the prefix byte and stops the walk.
    if (lower(*a) != lower(*p)) return 0;
  }
}
