/*
 * Turns 16 address bytes into eight 16-bit groups and writes them as text. A mapped IPv4 address
 * ends in ip4_fmt; otherwise the longest zero run is found before any group is written.
 */
#include "base/ip4.h"
#include "base/ip6.h"

namespace {

unsigned int put(char *s, unsigned int len, const char *t, unsigned int n) {
  if (s)
    for (unsigned int i = 0; i < n; ++i) s[len + i] = t[i];
  return len + n;
}

} // namespace

unsigned int ip6_fmt(char *s, const char ip[16]) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(ip);
  unsigned int g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<unsigned int>(b[2 * i] << 8 | b[2 * i + 1]);

  if (!g[0] && !g[1] && !g[2] && !g[3] && !g[4] && g[5] == 0xffff) {
    unsigned int len = put(s, 0, "::ffff:", 7);
    return len + ip4_fmt(s ? s + len : nullptr, ip + 12);
  }

  int best = -1, bestlen = 1;
  for (int i = 0; i < 8;) {
    if (g[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && !g[j]) ++j;
    if (j - i > bestlen) {
      best = i;
      bestlen = j - i;
    }
    i = j;
  }

  static constexpr char hex[] = "0123456789abcdef";
  unsigned int len = 0;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      len = put(s, len, "::", 2);
      i += bestlen - 1;
      continue;
    }
    // The group after the run needs no colon, as the run wrote both. Without a run, best + bestlen
    // is 0, which the test of i already covers.
    if (i && i != best + bestlen) len = put(s, len, ":", 1);
    char t[4];
    unsigned int n = 0;
    // Leading zeros are skipped until n is nonzero; shift 0 still writes, so a zero group gives
    // "0".
    for (int shift = 12; shift >= 0; shift -= 4)
      if (g[i] >> shift || n || !shift) t[n++] = hex[g[i] >> shift & 15];
    len = put(s, len, t, n);
  }
  return len;
}
