/*
 * Reads four decimal numbers separated by dots and returns the bytes consumed, or 0 on failure.
 */
#include "base/ip4.h"
#include "base/scan.h"

unsigned int ip4_scan(const char *s, char ip[4]) {
  unsigned int len = 0;
  for (int i = 0; i < 4; ++i) {
    if (i) {
      if (s[len] != '.') return 0;
      ++len;
    }
    unsigned long u;
    unsigned int j = scan_ulong(s + len, &u);
    if (!j) return 0;
    ip[i] = static_cast<char>(u & 255);
    len += j;
  }
  return len;
}
