// Every byte, string, number and line-reading routine over areas of every
// length from 0 to 300 at every alignment to 64, for Valgrind's memcheck:
// only the area itself is addressable (the rest of the arena is marked
// inaccessible through memcheck's client requests), so any load that strays
// outside it, other than one memcheck's partial-loads rule accepts (aligned
// to its size, holding a byte of the area), is reported; memcheck has no
// AVX-512, so the AVX2, SSE2 and plain versions run. Each result is also
// checked against a plain reference. Exits 1 on a wrong result; memcheck's
// findings make valgrind exit with its --error-exitcode.

#include "base/byte.h"
#include "base/case.h"
#include "base/fmt.h"
#include "base/ip4.h"
#include "base/ip6.h"
#include "base/scan.h"
#include "base/str.h"
#include "base/uint16.h"
#include "base/uint32.h"
#include "io/getln.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define HAVE_MEMCHECK 1
#else
#define HAVE_MEMCHECK 0
#define VALGRIND_MAKE_MEM_NOACCESS(p, n) ((void)(p), (void)(n))
#define VALGRIND_MAKE_MEM_UNDEFINED(p, n) ((void)(p), (void)(n))
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

constexpr unsigned int most = 300;
constexpr unsigned int alignments = 64;
int failures = 0;

void fail(const char *what, unsigned int len, unsigned int align) {
  if (++failures <= 20)
    std::fprintf(stderr, "%s: wrong at length %u, alignment %u\n", what, len, align);
}

#define CHECK(cond)                                                                                \
  do {                                                                                             \
    if (!(cond)) fail(#cond, len, align);                                                          \
  } while (0)

// An arena of which only [at, at + len) may be touched.
struct Arena {
  alignas(64) char bytes[64 + alignments + most + 64];
  char *open(unsigned int align, unsigned int len) {
    VALGRIND_MAKE_MEM_UNDEFINED(bytes, sizeof bytes);
    char *at = bytes + 64 + align;
    VALGRIND_MAKE_MEM_NOACCESS(bytes, 64 + align);
    VALGRIND_MAKE_MEM_NOACCESS(at + len, sizeof bytes - 64 - align - len);
    return at;
  }
};

Arena one, two;

// The area holds text (len bytes, no NUL); the second area an equal copy.
void bytes(unsigned int len, unsigned int align) {
  std::string text;
  for (unsigned int i = 0; i < len; ++i) text.push_back(static_cast<char>('a' + i % 26));
  char *s = one.open(align, len);
  char *t = two.open((alignments - align) % alignments, len);
  std::memcpy(s, text.data(), len);
  std::memcpy(t, text.data(), len);

  CHECK(byte_chr(s, len, '#') == len);
  CHECK(byte_rchr(s, len, '#') == len);
  CHECK(byte_diff(s, len, t) == 0);
  CHECK(case_diffb(s, len, t) == 0);
  if (len) {
    s[len - 1] = '#';
    CHECK(byte_chr(s, len, '#') == len - 1);
    CHECK(byte_rchr(s, len, '#') == len - 1);
    CHECK(byte_diff(s, len, t) == '#' - t[len - 1]);
    CHECK(case_diffb(t, len, s) == t[len - 1] - '#');
    s[0] = '#';
    CHECK(byte_chr(s, len, '#') == 0);
    s[len - 1] = static_cast<char>(t[len - 1] - 32); // a capital
    s[0] = t[0];
    CHECK(case_diffb(s, len, t) == 0);
    case_lowerb(s, len);
    CHECK(byte_diff(s, len, t) == 0);
  }
  byte_copy(t, len, s);
  byte_copyr(t, len, s);
  byte_zero(s, len);
  CHECK(len == 0 || (s[0] == 0 && s[len - 1] == 0));
}

// The area holds a string of len - 1 bytes and its NUL; the second area an
// equal string.
void strings(unsigned int len, unsigned int align) {
  if (len == 0) return;
  unsigned int n = len - 1;
  std::string text;
  for (unsigned int i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + i % 26));
  char *s = one.open(align, len);
  char *t = two.open((alignments - align) % alignments, len);
  std::memcpy(s, text.c_str(), len);
  std::memcpy(t, text.c_str(), len);

  CHECK(str_len(s) == n);
  CHECK(str_chr(s, '#') == n);
  CHECK(str_rchr(s, '#') == n);
  CHECK(str_diff(s, t) == 0);
  CHECK(str_diffn(s, t, len + 5) == 0);
  CHECK(str_start(s, t) == 1);
  CHECK(case_diffs(s, t) == 0);
  CHECK(case_starts(s, t) == 1);
  CHECK(fmt_str(nullptr, s) == n);
  CHECK(fmt_strn(nullptr, s, len + 5) == n);
  case_lowers(t);
  CHECK(case_diffs(s, t) == 0);
  CHECK(n == 0 || str_diff(s, t) != 0);
  char *u = two.open(align % 7, len);
  CHECK(fmt_str(u, s) == n);
  CHECK(fmt_strn(u, s, n) == n);
  u[n] = 0;
  CHECK(str_diff(u, s) == 0);
}

// Numbers as text filling the area up to its NUL: decimal and octal digits,
// dotted quads and IPv6 text cut at every length.
void numbers(unsigned int len, unsigned int align) {
  if (len == 0) return;
  unsigned int n = len - 1;
  char *s = one.open(align, len);
  unsigned long u = 0;

  for (unsigned int i = 0; i < n; ++i) s[i] = static_cast<char>('1' + i % 7);
  s[n] = 0;
  CHECK(scan_ulong(s, &u) == n);
  unsigned long want = 0;
  for (unsigned int i = 0; i < n; ++i) want = want * 10 + static_cast<unsigned long>(s[i] - '0');
  CHECK(u == want);
  CHECK(scan_8long(s, &u) == n);
  if (n) {
    s[n - 1] = 'x';
    CHECK(scan_ulong(s, &u) == n - 1);
  }

  const char dotted[] = "192.168.100.200";
  const char six[] = "2001:db8:aaaa:bbbb:cccc:dddd:255.255.255.255";
  char ip[16];
  std::memcpy(s, dotted, n < sizeof dotted ? n : sizeof dotted);
  s[n < sizeof dotted - 1 ? n : sizeof dotted - 1] = 0;
  CHECK((ip4_scan(s, ip) == 15) == (n >= 15));
  std::memcpy(s, six, n < sizeof six ? n : sizeof six);
  s[n < sizeof six - 1 ? n : sizeof six - 1] = 0;
  CHECK((ip6_scan(s, ip) == 44) == (n >= 44));

  // Formatting into an area exactly as long as the text.
  unsigned long value = 1;
  for (unsigned int i = 0; i < n % 20; ++i) value *= 10;
  unsigned int digits = fmt_ulong(nullptr, value - 1);
  char *d = two.open(align, digits);
  CHECK(fmt_ulong(d, value - 1) == digits);
  d = two.open(align, fmt_uint(nullptr, len));
  CHECK(fmt_uint(d, len) == fmt_uint(nullptr, len));
  unsigned int width = n % 12, wide = width > 1 ? width : 1;
  d = two.open(align, wide);
  CHECK(fmt_uint0(d, 7, width) == wide);
  const char addr[16] = {0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         static_cast<char>(0xff),
                         static_cast<char>(0xff),
                         1,
                         2,
                         3,
                         static_cast<char>(len)};
  d = two.open(align, ip4_fmt(nullptr, addr + 12));
  CHECK(ip4_fmt(d, addr + 12) == ip4_fmt(nullptr, addr + 12));
  d = two.open(align, ip6_fmt(nullptr, addr));
  CHECK(ip6_fmt(d, addr) == ip6_fmt(nullptr, addr));
}

void packing(unsigned int len, unsigned int align) {
  if (len != 2 && len != 4) return;
  char *s = one.open(align, len);
  if (len == 2) {
    uint16 v = 0;
    uint16_pack(s, 0x1234);
    uint16_unpack(s, &v);
    CHECK(v == 0x1234);
    uint16_pack_big(s, 0x1234);
    uint16_unpack_big(s, &v);
    CHECK(v == 0x1234);
  } else {
    uint32 v = 0;
    uint32_pack(s, 0x12345678);
    uint32_unpack(s, &v);
    CHECK(v == 0x12345678);
    uint32_pack_big(s, 0x12345678);
    uint32_unpack_big(s, &v);
    CHECK(v == 0x12345678);
  }
}

// Lines of every length from 0 to 40, read through a stream whose area is
// the arena's area, with getln and with getln2.
std::string input;
std::size_t input_at = 0;

int from_input(int, char *buf, int len) {
  std::size_t k = input.size() - input_at;
  if (k > static_cast<std::size_t>(len)) k = static_cast<std::size_t>(len);
  std::memcpy(buf, input.data() + input_at, k);
  input_at += k;
  return static_cast<int>(k);
}

void lines(unsigned int len, unsigned int align) {
  if (len == 0) return;
  if (input.empty())
    for (unsigned int k = 0; k <= 40; ++k)
      input += std::string(k, static_cast<char>('a' + k % 26)) + "\n";
  for (int two_step = 0; two_step < 2; ++two_step) {
    char *area = one.open(align, len);
    substdio ss = SUBSTDIO_FDBUF(from_input, 0, area, static_cast<int>(len));
    input_at = 0;
    stralloc sa = {nullptr, 0, 0};
    std::string got;
    for (unsigned int guard = 0; guard < 100; ++guard) {
      if (two_step) {
        char *piece = nullptr;
        unsigned int n = 0;
        if (getln2(&ss, &sa, &piece, &n, '\n') == -1) break;
        got.append(sa.data, sa.length);
        got.append(piece ? piece : "", n);
        if (n == 0) break;
      } else {
        int match = 0;
        if (getln(&ss, &sa, &match, '\n') == -1) break;
        got.append(sa.data, sa.length);
        if (!match) break;
      }
    }
    CHECK(got == input);
    alloc_free(sa.data);
  }
}

} // namespace

int main() {
  if (!HAVE_MEMCHECK) {
    std::fprintf(stderr, "built without <valgrind/memcheck.h>: install valgrind (Debian package "
                         "valgrind) and build again\n");
    return 1;
  }
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "run this under valgrind --tool=memcheck\n");
    return 1;
  }
  for (unsigned int len = 0; len <= most; ++len)
    for (unsigned int align = 0; align < alignments; ++align) {
      bytes(len, align);
      strings(len, align);
      numbers(len, align);
      packing(len, align);
      lines(len, align);
    }
  VALGRIND_MAKE_MEM_UNDEFINED(one.bytes, sizeof one.bytes);
  VALGRIND_MAKE_MEM_UNDEFINED(two.bytes, sizeof two.bytes);
  return failures ? 1 : 0;
}
