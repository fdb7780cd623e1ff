#include "base/byte.h"
#include "base/case.h"
#include "base/scan.h"
#include "base/str.h"
#include "support/child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(Byte, SearchesReturnIndexOrCount) {
  EXPECT_EQ(byte_chr("abcabc", 6, 'c'), 2u);
  EXPECT_EQ(byte_rchr("abcabc", 6, 'c'), 5u);
  EXPECT_EQ(byte_chr("abcabc", 6, 'x'), 6u);
  EXPECT_EQ(byte_rchr("abcabc", 6, 'x'), 6u);
  EXPECT_EQ(byte_chr("a\xff", 2, 0x1ff), 1u) << "only the low 8 bits of the character count";
  EXPECT_EQ(byte_chr(nullptr, 0, 'a'), 0u);
  EXPECT_EQ(byte_rchr(nullptr, 0, 'a'), 0u);
}

TEST(Byte, DiffIsTheUnsignedByteDifference) {
  EXPECT_EQ(byte_diff("\x80", 1, "\x7f"), 1);
  EXPECT_EQ(byte_diff("\x7f", 1, "\x80"), -1);
  EXPECT_EQ(byte_diff(nullptr, 0, nullptr), 0);
  // A difference far into a long area, on both sides of the block edges.
  for (unsigned int len : {1u, 63u, 64u, 65u, 200u, 4096u}) {
    std::string a(len, 'q'), b(len, 'q');
    EXPECT_EQ(byte_diff(a.data(), len, b.data()), 0) << len;
    b[len - 1] = 'a';
    EXPECT_EQ(byte_diff(a.data(), len, b.data()), 'q' - 'a') << len;
    EXPECT_EQ(byte_diff(b.data(), len, a.data()), 'a' - 'q') << len;
    EXPECT_EQ(byte_diff(a.data(), len - 1, b.data()), 0) << "the count bounds the comparison";
  }
}

TEST(Byte, EveryPositionAcrossBlockSizes) {
  for (unsigned int len : {1u,  2u,  3u,  4u,  5u,  7u,   8u,   9u,   12u,  15u,  16u,  17u,
                           31u, 32u, 33u, 64u, 65u, 127u, 128u, 129u, 511u, 512u, 513u, 1500u}) {
    std::string a(len, 'k');
    for (unsigned int at = 0; at < len; ++at) {
      std::string b = a;
      b[at] = '\xf0';
      ASSERT_EQ(byte_chr(b.data(), len, 0xf0), at) << len;
      ASSERT_EQ(byte_rchr(b.data(), len, 0xf0), at) << len;
      ASSERT_EQ(byte_diff(a.data(), len, b.data()), 'k' - 0xf0) << len << " " << at;
      ASSERT_EQ(byte_diff(b.data(), len, a.data()), 0xf0 - 'k') << len << " " << at;
      b[at] = 'K';
      ASSERT_EQ(case_diffb(a.data(), len, b.data()), 0) << len << " " << at;
      b[at] = 'L';
      ASSERT_EQ(case_diffb(a.data(), len, b.data()), 'k' - 'l') << len << " " << at;
    }
  }
}

// A second difference further on, at the last byte, never hides the first,
// whichever block, word or vector half each falls in.
TEST(Byte, TheFirstDifferenceCounts) {
  for (unsigned int len = 2; len <= 300; ++len) {
    std::string a(len, 'k');
    for (unsigned int at = 0; at + 1 < len; ++at) {
      std::string b = a;
      b[len - 1] = '\x01';
      b[at] = '\xf0';
      ASSERT_EQ(byte_diff(a.data(), len, b.data()), 'k' - 0xf0) << len << " " << at;
      b[at] = 'L';
      ASSERT_EQ(case_diffb(a.data(), len, b.data()), 'k' - 'l') << len << " " << at;
      b[at] = 'K';
      ASSERT_EQ(case_diffb(a.data(), len, b.data()), 'k' - 1) << len << " " << at;
    }
  }
}

// Short areas that end where an unreadable page begins, with and without
// the byte, and a match just past the area that must not count.
TEST(Byte, ShortAreasAtTheEndOfAPage) {
  long page = sysconf(_SC_PAGESIZE);
  char *m = static_cast<char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(m, MAP_FAILED);
  ASSERT_EQ(mprotect(m + page, page, PROT_NONE), 0);
  std::memset(m, 'a', page);
  for (unsigned int len = 0; len <= 40; ++len)
    for (unsigned int gap = 0; gap <= 40; ++gap) {
      char *p = m + page - gap - len;
      if (gap) p[len] = 'z'; // just past the area
      ASSERT_EQ(byte_chr(p, len, 'z'), len) << len << " " << gap;
      if (len) {
        p[len - 1] = 'z';
        ASSERT_EQ(byte_chr(p, len, 'z'), len - 1) << len << " " << gap;
        p[len / 2] = 'z';
        ASSERT_EQ(byte_chr(p, len, 'z'), len / 2) << len << " " << gap;
      }
      std::memset(m + page - 100, 'a', 100);
    }
  munmap(m, 2 * page);
}

// The sought byte just outside a short area, after its end or before its
// start, at every alignment: only the area's own bytes count.
TEST(Byte, ShortAreasIgnoreTheBytesAroundThem) {
  alignas(64) char buf[128];
  for (unsigned int len = 0; len < 32; ++len)
    for (unsigned int align = 0; align < 16; ++align) {
      char *p = buf + 16 + align;
      for (int k = -16; k < static_cast<int>(len) + 48; ++k) {
        if (k >= 0 && k < static_cast<int>(len)) continue;
        std::memset(buf, 'a', sizeof buf);
        p[k] = 'z';
        ASSERT_EQ(byte_chr(p, len, 'z'), len) << len << " " << align << " " << k;
        if (len) {
          p[len - 1] = 'z';
          ASSERT_EQ(byte_chr(p, len, 'z'), len - 1) << len << " " << align << " " << k;
        }
      }
    }
}

// Under the address sanitizer, an area shorter than its caller says is
// reported by the routines that read whole words or vectors elsewhere.
TEST(Byte, SanitizerSeesShortAreas) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr bool sanitized = true;
#else
  constexpr bool sanitized = false;
#endif
#else
  constexpr bool sanitized = false;
#endif
  if (!sanitized) GTEST_SKIP() << "not a build under the address sanitizer";
  const struct {
    const char *name;
    void (*read)(const char *ten_digits);
  } cases[] = {
      {"byte_chr", [](const char *p) { std::printf("%u", byte_chr(p, 20, 'z')); }},
      {"scan_ulong",
       [](const char *p) {
         unsigned long u;
         std::printf("%u", scan_ulong(p, &u)); // no NUL after the digits
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          char *p = static_cast<char *>(std::malloc(10));
          std::memset(p, '7', 10);
          c.read(p);
        },
        "heap-buffer-overflow");
  }
}

TEST(Byte, CopiesAndZero) {
  char area[12] = "abcdefghij";
  byte_copy(area, 5, area + 2); // destination below source
  EXPECT_STREQ(area, "cdefgfghij");
  char r[12] = "abcdefghij";
  byte_copyr(r + 2, 5, r); // destination above source
  EXPECT_STREQ(r, "ababcdehij");
  byte_zero(r, 3);
  EXPECT_EQ(std::string(r, 4), std::string("\0\0\0b", 4));
  byte_copy(nullptr, 0, nullptr);
  byte_copyr(nullptr, 0, nullptr);
  byte_zero(nullptr, 0);
}

// An area that ends at the last byte of a mapped page, followed by a page
// that faults: nothing may read past the area.
class EdgeOfMemory : public ::testing::Test {
protected:
  void SetUp() override {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    map = static_cast<char *>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
  }
  void TearDown() override { munmap(map, 2 * page); }
  char *tail(const std::string &s) {
    char *p = map + page - s.size();
    s.copy(p, s.size());
    return p;
  }
  size_t page = 0;
  char *map = nullptr;
};

TEST_F(EdgeOfMemory, NothingReadsPastTheEnd) {
  for (unsigned int len : {1u, 7u, 16u, 17u, 31u, 33u, 100u, 200u, 600u, 3000u}) {
    std::string text(len, 'M');
    char *a = tail(text);
    std::string other(len, 'm');
    EXPECT_EQ(byte_chr(a, len, 'x'), len);
    EXPECT_EQ(byte_diff(a, len, text.data()), 0);
    EXPECT_EQ(byte_diff(a, len, other.data()), 'M' - 'm');
    a[len - 1] = 'x';
    EXPECT_EQ(byte_chr(a, len, 'x'), len - 1);
    EXPECT_EQ(byte_diff(a, len, text.data()), 'x' - 'M');
    EXPECT_EQ(case_diffb(a, len, other.data()), 'x' - 'm');
    a[len - 1] = 'M';
    EXPECT_EQ(case_diffb(a, len, other.data()), 0);
    EXPECT_EQ(case_diffb(other.data(), len, a), 0);
    case_lowerb(a, len);
    EXPECT_EQ(std::string(a, len), other);
  }
  char *s = tail(std::string("abc\0", 4));
  EXPECT_EQ(str_len(s), 3u);
  EXPECT_EQ(str_chr(s, 'x'), 3u);
  EXPECT_EQ(str_rchr(s, 'x'), 3u);
  EXPECT_EQ(str_diff(s, "abc"), 0);
  EXPECT_EQ(str_diffn(s, "abcdef", 100), -'d');
  EXPECT_EQ(case_diffs(s, "ABC"), 0);
  EXPECT_EQ(str_start(s, "abcd"), 0);
  EXPECT_EQ(case_starts(s, "ABCD"), 0);
}

TEST(Str, ComparisonsAndSearches) {
  EXPECT_EQ(str_diff("ab", "abc"), -'c');
  EXPECT_EQ(str_diff("abc", "ab"), 'c');
  EXPECT_EQ(str_diff("\x80", "\x7f"), 1);
  EXPECT_EQ(str_diffn("abcd", "abce", 3), 0);
  EXPECT_EQ(str_diffn("abcd", "abce", 4), -1);
  EXPECT_EQ(str_diffn("a", "b", 0), 0);
  EXPECT_EQ(str_chr("a=b", '='), 1u);
  EXPECT_EQ(str_chr("ab", '='), 2u);
  EXPECT_EQ(str_chr("ab", 0), 2u);
  EXPECT_EQ(str_rchr("a.b.c", '.'), 3u);
  EXPECT_EQ(str_rchr("abc", '.'), 3u);
  EXPECT_EQ(str_rchr("abc", 0), 3u) << "the NUL is never matched";
  EXPECT_EQ(str_start("abc", ""), 1);
  EXPECT_EQ(str_start("ab", "abc"), 0);
  EXPECT_EQ(str_start("abc", "ab"), 1);
  EXPECT_EQ(str_len(""), 0u);
}

TEST(Case, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(case_diffs("HeLLo", "hello"), 0);
  EXPECT_EQ(case_diffs("A", "["), 6);
  EXPECT_EQ(case_diffs("ab", "ABC"), -'c');
  EXPECT_NE(case_diffb("\xc4", 1, "\xe4"), 0);
  EXPECT_EQ(case_starts("Received: x", "received:"), 1);
  EXPECT_EQ(case_starts("Rec", "received:"), 0);
  char m[] = "MiXeD-123";
  case_lowers(m);
  EXPECT_STREQ(m, "mixed-123");

  // Every byte value folds as specified, inside and outside the vector path.
  std::string all, folded;
  for (int c = 0; c < 256; ++c) {
    all.push_back(static_cast<char>(c));
    folded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  std::string lowered = all;
  case_lowerb(lowered.data(), 256);
  EXPECT_EQ(lowered, folded);
  EXPECT_EQ(case_diffb(all.data(), 256, folded.data()), 0);
  std::string changed = folded;
  changed[200] = 'x';
  EXPECT_EQ(case_diffb(all.data(), 256, changed.data()), 200 - 'x');
  EXPECT_EQ(case_diffb("@", 1, "`"), '@' - '`') << "neighbours of the letters do not fold";
  EXPECT_EQ(case_diffb(nullptr, 0, nullptr), 0);
}

// Folding writes only the capitals: text without them may lie in read-only
// memory (a literal, a mapped file), where any write kills the process.
TEST(Case, FoldingWritesOnlyCapitals) {
  std::string others; // every byte but the capitals and the NUL
  for (int c = 1; c < 256; ++c)
    if (c < 'A' || c > 'Z') others.push_back(static_cast<char>(c));
  const std::string texts[] = {"", "mixed-123 lower \xc4\xe4", others, others + others + others};
  long page = sysconf(_SC_PAGESIZE);
  for (const std::string &text : texts) {
    char *m = static_cast<char *>(
        mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(m, MAP_FAILED);
    char *p = m + page - text.size() - 1; // the NUL on the page's last byte
    std::memcpy(p, text.c_str(), text.size() + 1);
    ASSERT_EQ(mprotect(m, page, PROT_READ), 0);
    auto r = velmo::test::in_child([&] {
      case_lowers(p);
      case_lowerb(p, static_cast<unsigned int>(text.size()));
    });
    EXPECT_EQ(r.status, 0) << text.size() << " bytes: wrote to read-only memory";
    EXPECT_EQ(std::string(p), text);
    munmap(m, page);
  }
}

} // namespace
