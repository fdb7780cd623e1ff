/*
 * Joins four bytes in decimal with dots; a null s only adds up the length.
 */
#include "base/fmt.h"
#include "base/ip4.h"

unsigned int ip4_fmt(char *s, const char ip[4]) {
  unsigned int len = 0;
  for (int i = 0; i < 4; ++i) {
    if (i) {
      if (s) s[len] = '.';
      ++len;
    }
    len += fmt_ulong(s ? s + len : nullptr, static_cast<unsigned char>(ip[i]));
  }
  return len;
}
