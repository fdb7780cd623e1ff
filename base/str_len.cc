/*
 * Turns the length helper's refusal of an oversized string into UINT_MAX.
 */
#include "base/str.h"
#include "base/str_impl.h"

#include <climits>

unsigned int str_len(const char *s) {
  unsigned int n;
  return velmo::str::length(s, &n) ? n : UINT_MAX;
}
