/*
 * Tests for a prefix; checking the length first keeps byte_diff within the string.
 */
#include "base/byte.h"
#include "base/str.h"
#include "mem/stralloc.h"

int stralloc_starts(const stralloc *sa, const char *s) {
  unsigned int len = str_len(s);
  return len <= sa->length && !byte_diff(sa->data, len, s);
}
