#include "base/byte.h"
#include "base/ip6.h"

namespace {

// The longest text is six full groups and a full dotted quad.
constexpr unsigned int longest = 45;

// A hex digit's value; 16 for a colon, 17 for a dot, 255 for any other byte.
constexpr auto table = [] {
  struct {
    unsigned char v[256];
  } t{};
  for (int c = 0; c < 256; ++c) t.v[c] = 255;
  for (int c = 0; c < 10; ++c) t.v['0' + c] = static_cast<unsigned char>(c);
  for (int c = 0; c < 6; ++c) t.v['a' + c] = t.v['A' + c] = static_cast<unsigned char>(10 + c);
  t.v[unsigned{':'}] = 16;
  t.v[unsigned{'.'}] = 17;
  return t;
}();

unsigned int kind(char c) { return table.v[static_cast<unsigned char>(c)]; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// s[0..len) is exactly a dotted quad.
bool dotted(const char *s, unsigned int len, unsigned char out[4]) {
  unsigned int i = 0;
  for (int k = 0; k < 4; ++k) {
    if (k) {
      if (i >= len || s[i] != '.') return false;
      ++i;
    }
    unsigned int start = i, v = 0;
    while (i < len && digit(s[i]) && i - start < 3)
      v = v * 10 + static_cast<unsigned int>(s[i++] - '0');
    if (i == start || v > 255 || (s[start] == '0' && i - start > 1)) return false;
    out[k] = static_cast<unsigned char>(v);
  }
  return i == len;
}

// s[0..len) is exactly an address.
bool whole(const char *s, unsigned int len, char ip[16]) {
  unsigned char b[16];
  unsigned int groups = 0, i = 0;
  int gap = -1;
  if (len >= 2 && s[0] == ':' && s[1] == ':') {
    gap = 0;
    i = 2;
  }
  while (i < len) {
    unsigned int j = i, v = 0;
    while (j < len && kind(s[j]) < 16) v = v * 16 + kind(s[j++]);
    if (j == i) return false;
    if (j < len && s[j] == '.') {
      if (groups > 6 || !dotted(s + i, len - i, b + 2 * groups)) return false;
      groups += 2;
      break;
    }
    if (j - i > 4 || groups == 8) return false;
    b[2 * groups] = static_cast<unsigned char>(v >> 8);
    b[2 * groups + 1] = static_cast<unsigned char>(v);
    ++groups;
    i = j;
    if (i == len) break;
    if (s[i++] != ':') return false;
    if (i < len && s[i] == ':') {
      if (gap >= 0) return false;
      gap = static_cast<int>(groups);
      if (++i == len) break;
    } else if (i == len)
      return false;
  }
  if (gap < 0 ? groups != 8 : groups > 7) return false;
  byte_zero(ip, 16);
  unsigned int before = gap < 0 ? groups : static_cast<unsigned int>(gap);
  byte_copy(ip, 2 * before, reinterpret_cast<char *>(b));
  byte_copy(ip + 16 - 2 * (groups - before), 2 * (groups - before),
            reinterpret_cast<char *>(b + 2 * before));
  return true;
}

} // namespace

unsigned int ip6_scan(const char *s, char ip[16]) {
  unsigned int len = 0;
  while (len < longest && kind(s[len]) <= 17) ++len;
  // Nearly always the whole run is the address; otherwise shorter
  // prefixes are tried, at most a few dozen bytes each.
  for (; len >= 2; --len)
    if (whole(s, len, ip)) return len;
  return 0;
}
