// The byte, string and case routines on areas that end where an unreadable
// page begins (and, for the backward routines, start where one ends),
// against plain loops. Input: a byte c to search for, a position and a
// byte for making the second area differ, a limit, then the first area.
// A read or write past either end faults; every result must be the loop's.
#include "base/byte.h"
#include "base/case.h"
#include "base/str.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t max_area = 4096;

// Readable pages between two that fault.
struct Guarded {
  char *base = nullptr;
  size_t page = 0, span = 0;
  Guarded() {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span = (max_area + page - 1) / page * page;
    base = static_cast<char *>(
        mmap(nullptr, span + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    check(base != MAP_FAILED);
    check(mprotect(base + page, span, PROT_READ | PROT_WRITE) == 0);
  }
  // n bytes ending at the unreadable page, or starting right after one.
  char *at_end(const std::string &s) {
    char *p = base + page + span - s.size();
    std::memcpy(p, s.data(), s.size());
    return p;
  }
  char *at_start(const std::string &s) {
    std::memcpy(base + page, s.data(), s.size());
    return base + page;
  }
};

Guarded *g1, *g2, *g3;

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int diff(unsigned char a, unsigned char b) { return static_cast<int>(a) - static_cast<int>(b); }

unsigned int first(const std::string &s, char c) {
  size_t i = s.find(c);
  return static_cast<unsigned int>(i == std::string::npos ? s.size() : i);
}
unsigned int last(const std::string &s, char c) {
  size_t i = s.rfind(c);
  return static_cast<unsigned int>(i == std::string::npos ? s.size() : i);
}

// Counted comparison; fold: without regard to case.
int diffb(const std::string &s, const std::string &t, size_t n, bool fold) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = s[i], b = t[i];
    if (fold) a = lower(a), b = lower(b);
    if (a != b) return diff(a, b);
  }
  return 0;
}

// NUL-terminated comparison of at most limit bytes.
int diffs(const char *s, const char *t, size_t limit, bool fold) {
  for (size_t i = 0; i < limit; ++i) {
    unsigned char a = s[i], b = t[i];
    if (fold) a = lower(a), b = lower(b);
    if (a != b) return diff(a, b);
    if (!b) return 0;
  }
  return 0;
}

bool starts(const std::string &s, const std::string &p, bool fold) {
  if (p.size() > s.size()) return false;
  return diffb(s, p, p.size(), fold) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size - 4 > max_area - 1) return 0;
  if (!g1) g1 = new Guarded, g2 = new Guarded, g3 = new Guarded;
  char c = static_cast<char>(data[0]);
  std::string s(reinterpret_cast<const char *>(data + 4), size - 4);
  std::string t = s;
  if (!t.empty()) t[data[1] % t.size()] = static_cast<char>(data[2]);
  unsigned int n = static_cast<unsigned int>(s.size());
  unsigned int limit = data[3];

  // Counted areas at the end of the readable pages.
  char *a = g1->at_end(s), *b = g2->at_end(t);
  check(byte_chr(a, n, data[0]) == first(s, c));
  check(byte_chr(a, n, data[0] | 0x100) == first(s, c)); // only the low 8 bits count
  check(byte_rchr(a, n, data[0]) == last(s, c));
  check(byte_diff(a, n, b) == diffb(s, t, n, false));
  check(case_diffb(a, n, b) == diffb(s, t, n, true));
  char *d = g3->at_end(std::string(n, '\x55'));
  byte_copy(d, n, a);
  check(std::memcmp(d, s.data(), n) == 0);
  g3->at_end(std::string(n, '\x55'));
  byte_copyr(d, n, a);
  check(std::memcmp(d, s.data(), n) == 0);
  case_lowerb(d, n);
  for (unsigned int i = 0; i < n; ++i) check(static_cast<unsigned char>(d[i]) == lower(s[i]));
  byte_zero(d, n);
  check(std::string(d, n) == std::string(n, '\0'));
  // Backward searches on areas that start right after an unreadable page.
  a = g1->at_start(s);
  check(byte_rchr(a, n, data[0]) == last(s, c));
  check(byte_chr(a, n, data[0]) == first(s, c));
  // Overlapping moves, both ways, by a shift taken from the input.
  if (n) {
    unsigned int k = limit % n;
    std::string moved = s;
    std::memmove(&moved[0], &moved[k], n - k);
    a = g1->at_end(s);
    byte_copy(a, n - k, a + k);
    check(std::string(a, n) == moved);
    moved = s;
    std::memmove(&moved[k], &moved[0], n - k);
    a = g1->at_end(s);
    byte_copyr(a + k, n - k, a);
    check(std::string(a, n) == moved);
  }

  // Strings whose NUL is the last readable byte.
  std::string sz = s + '\0', tz = t + '\0';
  a = g1->at_end(sz);
  b = g2->at_end(tz);
  size_t len = std::strlen(sz.data());
  std::string str(sz.data(), len);
  check(str_len(a) == len);
  check(str_chr(a, data[0]) == (c ? first(str, c) : len));
  check(str_rchr(a, data[0]) == (c ? last(str, c) : len));
  check(str_diff(a, b) == diffs(a, b, sz.size(), false));
  check(str_diffn(a, b, limit) == diffs(a, b, limit, false));
  check(case_diffs(a, b) == diffs(a, b, sz.size(), true));
  std::string tstr(tz.data(), std::strlen(tz.data()));
  // A prefix that is the whole of the other string, or a cut of it.
  std::string cut = tstr.substr(0, limit < tstr.size() ? limit : tstr.size());
  char *p = g3->at_end(cut + '\0');
  check(!str_start(a, p) == !starts(str, cut, false));
  check(!case_starts(a, p) == !starts(str, cut, true));
  check(!str_start(a, b) == !starts(str, tstr, false));
  check(!case_starts(a, b) == !starts(str, tstr, true));
  case_lowers(a);
  for (size_t i = 0; i < len; ++i) check(static_cast<unsigned char>(a[i]) == lower(str[i]));
  check(a[len] == 0);
  return 0;
}
