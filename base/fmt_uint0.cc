/*
 * Pads with leading zeros up to width; longer numbers are not cut.
 */
#include "base/fmt.h"

unsigned int fmt_uint0(char *s, unsigned int u, unsigned int width) {
  unsigned int len = fmt_uint(nullptr, u);
  for (; len < width; ++len)
    if (s) *s++ = '0';
  if (s) fmt_uint(s, u);
  return len;
}
