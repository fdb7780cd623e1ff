/*
 * Checks number formatting, scanning, fixed-width packing and IPv4 text against results written
 * out by hand or worked out by plain arithmetic. Formatters return how many bytes the text takes
 * and scanners how many they accept, so the checks look at that count as well as at the bytes or
 * value. The tests share no state and need no order among themselves.
 */
#include "base/fmt.h"
#include "base/ip4.h"
#include "base/scan.h"
#include "base/uint16.h"
#include "base/uint32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <string>

namespace {

std::string fmt(unsigned int (*f)(char *, unsigned long), unsigned long v) {
  char buf[FMT_ULONG];
  return std::string(buf, f(buf, v));
}

TEST(Fmt, Decimal) {
  char buf[FMT_ULONG] = {};
  EXPECT_EQ(fmt(fmt_ulong, 0), "0");
  EXPECT_EQ(fmt(fmt_ulong, 4294967295UL), "4294967295");
  EXPECT_EQ(fmt(fmt_ulong, ULONG_MAX), "18446744073709551615");
  for (unsigned long v : {9UL, 10UL, 99UL, 100UL, 12345UL, 1000000000000UL})
    EXPECT_EQ(fmt(fmt_ulong, v), std::to_string(v));
  EXPECT_EQ(fmt_ulong(nullptr, 98765), 5u);
  EXPECT_EQ(fmt_uint(buf, 4294967295u), 10u);
  EXPECT_EQ(std::string(buf, 10), "4294967295");
}

TEST(Fmt, PaddedAndStrings) {
  char buf[32];
  // The width is a minimum: 7 at width 2 is padded to 07, while 123 keeps its three digits, and 0
  // at width 0 still yields one.
  EXPECT_EQ(fmt_uint0(buf, 7, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "07");
  EXPECT_EQ(fmt_uint0(buf, 123, 2), 3u);
  EXPECT_EQ(std::string(buf, 3), "123");
  EXPECT_EQ(fmt_uint0(nullptr, 7, 5), 5u);
  EXPECT_EQ(fmt_uint0(buf, 0, 0), 1u);
  EXPECT_EQ(fmt_str(buf, ""), 0u);
  EXPECT_EQ(fmt_strn(buf, "abcdef", 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(fmt_strn(buf, "abcdef", 10), 6u);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(fmt_str(nullptr, "hello"), 5u);

  // Formatting writes exactly the length it returns.
  std::string guard(32, '#');
  EXPECT_EQ(fmt_uint0(guard.data(), 42, 6), 6u);
  EXPECT_EQ(guard.substr(0, 7), "000042#");
}

TEST(Scan, DecimalAndOctal) {
  struct Case {
    const char *text;
    unsigned int (*scan)(const char *, unsigned long *);
    unsigned int count;
    unsigned long value;
  } cases[] = {
      {"123abc", scan_ulong, 3, 123},
      {"abc", scan_ulong, 0, 0},
      {"-5", scan_ulong, 0, 0},
      {"007", scan_ulong, 3, 7},
      {"", scan_ulong, 0, 0},
      {"755", scan_8long, 3, 493},
      {"8", scan_8long, 0, 0},
      {"17x", scan_8long, 2, 15},
      {"18446744073709551616", scan_ulong, 20, 0}, // wraps, unchecked
  };
  for (const auto &c : cases) {
    // The marker 99 gives rows such as abc their point: no digit is accepted, yet the scanner must
    // overwrite v with 0.
    unsigned long v = 99;
    EXPECT_EQ(c.scan(c.text, &v), c.count) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Digits in every position before the end of a page whose next page cannot
// be read, ended by each byte that borders the digits: the count and value
// are those of reading byte by byte, wrapping included, and nothing faults.
TEST(Scan, DecimalNextToAnUnreadablePage) {
  long page = sysconf(_SC_PAGESIZE);
  char *m = static_cast<char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(m, MAP_FAILED);
  // A read of even one byte past the first page now faults and kills the test, which is how a
  // scanner that loads too far ahead is caught.
  ASSERT_EQ(mprotect(m + page, page, PROT_NONE), 0);
  // Twenty-nine digits, more than the 20 of the largest 64-bit value, so the longer cases wrap in
  // both the scanner and the reference loop.
  std::string digits = "98765432109876543210987654321";
  for (char end : {'\0', '/', ':', ' ', '\xff', '\xc0'})
    for (std::size_t len = 0; len <= digits.size(); ++len)
      for (std::size_t gap = 0; gap < 12; ++gap) {
        // The ending byte lands gap bytes before the last readable one: with gap 0 and len 3, p is
        // page - 4 and p[3] is the page's last byte.
        char *p = m + page - 1 - gap - len;
        std::memcpy(p, digits.data() + digits.size() - len, len);
        p[len] = end;
        unsigned long want = 0;
        for (std::size_t i = 0; i < len; ++i) want = want * 10 + (p[i] - '0');
        unsigned long v = 99;
        ASSERT_EQ(scan_ulong(p, &v), len) << len << " " << gap << " " << int(end);
        ASSERT_EQ(v, want) << len << " " << gap << " " << int(end);
      }
  munmap(m, 2 * page);
}

TEST(Pack, BothByteOrders) {
  char b[4];
  uint32 u;
  // 16909060 is 0x01020304, so all four bytes differ and their places show the order.
  uint32_pack(b, 16909060);
  EXPECT_EQ(std::string(b, 4), "\x04\x03\x02\x01");
  uint32_pack_big(b, 16909060);
  EXPECT_EQ(std::string(b, 4), "\x01\x02\x03\x04");
  uint32_unpack_big(b, &u);
  EXPECT_EQ(u, 16909060u);
  // Bytes of 0x80 and up would spoil the higher bits if they were widened as signed char.
  uint32_unpack("\xff\xfe\x80\x81", &u);
  EXPECT_EQ(u, 0x8180feffu);
  uint32_unpack_big("\xff\xfe\x80\x81", &u);
  EXPECT_EQ(u, 0xfffe8081u);
  uint16 h;
  uint16_pack_big(b, 53);
  EXPECT_EQ(std::string(b, 2), std::string("\x00\x35", 2));
  uint16_pack(b, 0xabcd);
  EXPECT_EQ(std::string(b, 2), "\xcd\xab");
  uint16_unpack(b, &h);
  EXPECT_EQ(h, 0xabcd);
  uint16_unpack_big("\xff\x80", &h);
  EXPECT_EQ(h, 0xff80);
}

// Parts are read as decimal and kept modulo 256, so 256 is stored as 0 and 010 as 10. Text after a
// complete address, such as :53, is left out of the count.
TEST(Ip4, ScanAndFormat) {
  struct Case {
    const char *text;
    unsigned int count;
    const char *ip;
  } cases[] = {
      {"127.0.0.1", 9, "\x7f\x00\x00\x01"},
      {"127.0.0.1:53", 9, "\x7f\x00\x00\x01"},
      {"256.1.1.1", 9, "\x00\x01\x01\x01"},
      {"010.1.1.1", 9, "\x0a\x01\x01\x01"},
      {"1.2.3", 0, nullptr},
      {"1..2.3", 0, nullptr},
      {"", 0, nullptr},
      {"1.2.3.", 0, nullptr},
  };
  for (const auto &c : cases) {
    char ip[4] = {9, 9, 9, 9};
    EXPECT_EQ(ip4_scan(c.text, ip), c.count) << c.text;
    if (c.ip) {
      EXPECT_EQ(std::string(ip, 4), std::string(c.ip, 4)) << c.text;
    }
  }
  char ip[4] = {9, 9, 9, 9};
  ip4_scan("5.6.x", ip);
  EXPECT_EQ(std::string(ip, 2), "\x05\x06") << "bytes before the failure are stored";

  char buf[IP4_FMT];
  EXPECT_EQ(ip4_fmt(buf, "\xc0\xa8\x00\x01"), 11u);
  EXPECT_EQ(std::string(buf, 11), "192.168.0.1");
  EXPECT_EQ(ip4_fmt(nullptr, "\xff\xff\xff\xff"), 15u);
}

} // namespace
