/*
 * Checks ip6_scan and ip6_fmt against tables of expected results and against the system's
 * inet_pton and inet_ntop. The scan test compares the number of characters taken and the address
 * bytes, for whole addresses and for text that breaks off or runs on. The format test goes from
 * bytes to text and back again, with pton supplying the bytes in both tests.
 */
#include "base/ip6.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace {

std::string pton(const char *text) {
  char ip[16];
  if (inet_pton(AF_INET6, text, ip) != 1) ADD_FAILURE() << "inet_pton refuses " << text;
  // The length is given because address bytes may be zero, which would otherwise end the string
  // early.
  return std::string(ip, 16);
}

// Every form RFC 4291 allows is read whole and gives what inet_pton gives;
// text that is no address is read only as far as its longest prefix that
// is one, and inet_pton refuses it whole.
TEST(Ip6, ScanAgreesWithInetPton) {
  struct Case {
    const char *text;
    unsigned int count; // strlen(text) when the whole text is an address
  } cases[] = {
      {"::", 2},
      {"::1", 3},
      {"1::", 3},
      {"2001:db8::1", 11},
      {"2001:DB8:0:0:8:800:200C:417A", 28},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", 39},
      {"1:2:3:4:5:6:7:8", 15},
      {"1:2:3:4:5:6:7::", 15},
      {"::2:3:4:5:6:7:8", 15},
      {"1::8", 4},
      {"fe80::a:b:c:d", 13},
      {"::ffff:192.0.2.1", 16},
      {"::192.0.2.1", 11},
      {"64:ff9b::198.51.100.7", 21},
      {"1:2:3:4:5:6:1.2.3.4", 19},
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", 45},
      {"::0.0.0.0", 9},
      {"", 0},
      {":", 0},
      {":::", 2},
      {":1::", 0},
      {"1:2:3:4:5:6:7", 0},
      {"1:2:3:4:5:6:7:", 0},
      {"1::2::3", 4},
      {"1:::2", 3},
      {"1::2:", 4},
      {"1:2:3:4:5:6:7:8:9", 15},
      {"1::2:3:4:5:6:7:8", 14},
      {"12345::", 0},
      {"1::23456", 7},
      {"g::1", 0},
      {"1:2:3:4:5:6:7:1.2.3.4", 15},
      {"::1.2.3", 3},
      {"::1.2.3.4.5", 9},
      {"::1.2.3.256", 10},
      {"::1.2.3.04", 9},
      {"::01.2.3.4", 4},
      {"::ffff:1.2.3.4x", 14},
      {"[::1]", 0},
      {"::1]:25", 3},
      {"::1 rest", 3},
      {"1.2.3.4", 0},
  };
  for (const auto &c : cases) {
    char ip[16];
    // A known fill, so that a scan returning 0 can be shown to have left all 16 bytes alone.
    std::memset(ip, 'x', sizeof ip);
    std::string text(c.text);
    unsigned int n = ip6_scan(c.text, ip);
    EXPECT_EQ(n, c.count) << text;
    char want[16];
    // inet_pton must accept exactly the texts that were read whole: "::1]:25" counts 3 of 7
    // characters, so it has to refuse. The test for a nonzero count matters for the empty text,
    // whose size is 0 too.
    EXPECT_EQ(inet_pton(AF_INET6, c.text, want) == 1, c.count && c.count == text.size()) << text;
    if (n) {
      // Only the accepted prefix goes to inet_pton: for "1::2::3" the count is 4, so the bytes
      // must be those of 1::2.
      EXPECT_EQ(std::string(ip, 16), pton(text.substr(0, n).c_str())) << text;
    } else {
      EXPECT_EQ(std::string(ip, 16), std::string(16, 'x')) << text << ": ip changed on failure";
    }
  }
}

// Canonical text: inet_ntop agrees except on forms with embedded IPv4
// other than the mapped one, which it writes as dotted quads.
TEST(Ip6, FormatIsCanonical) {
  // The rows pin down which zeros are shortened: the longer run wins (1:0:0:2:0:0:0:3 gives
  // 1:0:0:2::3), the first of two equal runs wins, and a single zero group stays written out.
  struct Case {
    const char *address;
    const char *text;
    bool like_ntop;
  } cases[] = {
      {"::", "::", true},
      {"::1", "::1", true},
      {"1::", "1::", true},
      {"2001:0DB8:0:0:0:0:0:1", "2001:db8::1", true},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", true},
      {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1", true},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", true},
      {"0:1:0:1:0:1:0:1", "0:1:0:1:0:1:0:1", true},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3", true},
      {"0:0:1:0:0:0:0:0", "0:0:1::", true},
      {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789", true},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"fe80::0a:00b:c", "fe80::a:b:c", true},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", true},
      {"::ffff:0:0", "::ffff:0.0.0.0", true},
      {"::ffff:255.255.255.255", "::ffff:255.255.255.255", true},
      {"::192.0.2.1", "::c000:201", false},
      {"::102:304", "::102:304", false},
      {"0:0:0:0:0:fffe:102:304", "::fffe:102:304", true},
      {"1::ffff:102:304", "1::ffff:102:304", true},
      {"0:1::ffff:102:304", "0:1::ffff:102:304", true},
      {"0:0:1::ffff:102:304", "::1:0:0:ffff:102:304", true},
      {"0:0:0:1:0:ffff:102:304", "::1:0:ffff:102:304", true},
      {"::1:ffff:102:304", "::1:ffff:102:304", true},
      {"64:ff9b::c000:201", "64:ff9b::c000:201", true},
  };
  for (const auto &c : cases) {
    std::string ip = pton(c.address);
    char buf[IP6_FMT + 8];
    // ip6_fmt adds no NUL, so the byte after the text must still be '#'; the 8 extra bytes keep
    // room for that check.
    std::memset(buf, '#', sizeof buf);
    unsigned int n = ip6_fmt(buf, ip.data());
    EXPECT_EQ(std::string(buf, n), c.text) << c.address;
    EXPECT_EQ(buf[n], '#') << c.address << ": written past the text";
    // A null buffer asks for the length alone, which must match what was really written.
    EXPECT_EQ(ip6_fmt(nullptr, ip.data()), n) << c.address;
    char back[16];
    // The scan needs a NUL-ended copy of the text, and must take all n characters of it.
    EXPECT_EQ(ip6_scan(std::string(buf, n).c_str(), back), n) << c.address;
    EXPECT_EQ(std::string(back, 16), ip) << c.address;
    char ntop[INET6_ADDRSTRLEN];
    ASSERT_TRUE(inet_ntop(AF_INET6, ip.data(), ntop, sizeof ntop));
    EXPECT_EQ(std::string(ntop) == c.text, c.like_ntop) << c.address << " inet_ntop: " << ntop;
  }
}

} // namespace
