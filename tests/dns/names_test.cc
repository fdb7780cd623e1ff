/*
 * Checks the conversion of domain names between dotted text and wire form, the length-prefixed
 * labels closed by a zero byte, and the building of reverse names from IPv4 addresses. Two helpers
 * hide the allocation: each makes one conversion, copies the result into a std::string and frees
 * the library's memory, so that most tests can compare whole byte strings.
 */
#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"

#include "dnstest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmo::dnstest::str;

// The name starts out null because a successful conversion replaces what the pointer holds. Wire
// names end in a zero byte, so "<fail>" can match none of them.
std::string fromdot(const std::string &text, int *ok = nullptr) {
  char *name = nullptr;
  int r = dns_domain_fromdot(&name, text.data(), static_cast<unsigned int>(text.size()));
  if (ok) *ok = r;
  if (!r) return "<fail>";
  std::string out(name, dns_domain_length(name));
  dns_domain_free(&name);
  return out;
}

std::string todot(const std::string &wire, const std::string &before = "") {
  stralloc out = velmo::dnstest::sa(before);
  EXPECT_EQ(dns_domain_todot_cat(&out, wire.data()), 1);
  std::string s = str(out);
  alloc_free(out.data);
  return s;
}

// A backslash takes up to three octal digits and keeps the low eight bits: \777 is 511 and gives
// 255, \400 is 256 and gives 0. In \18 the 8 is no octal digit, so the label holds byte 1 and then
// the character 8.
TEST(DomainFromdot, Encodes) {
  struct Case {
    std::string text, wire;
  } cases[] = {
      {"", std::string(1, '\0')},
      {".", std::string(1, '\0')},
      {"..", std::string(1, '\0')},
      {"mail.example", std::string("\4mail\7example\0", 14)},
      {"mail.example.", std::string("\4mail\7example\0", 14)},
      {".mail..example", std::string("\4mail\7example\0", 14)},
      {"MiXed", std::string("\5MiXed\0", 7)},
      {"\\101", std::string("\1A\0", 3)},
      {"\\18", std::string("\2\1"
                           "8\0",
                           4)},
      {"\\777", std::string("\1\377\0", 3)},
      {"\\400", std::string("\1\0\0", 3)},
      {"a\\.b", std::string("\3a.b\0", 5)},
      {"a\\\\b", std::string("\3a\\b\0", 5)},
      {"ab\\", std::string("\2ab\0", 4)},
      {std::string("a\0b", 3), std::string("\3a\0b\0", 5)},
  };
  for (const auto &c : cases) EXPECT_EQ(fromdot(c.text), c.wire) << c.text;
}

TEST(DomainFromdot, Limits) {
  std::string l63(63, 'x');
  EXPECT_EQ(fromdot(l63), std::string(1, '\77') + l63 + std::string(1, '\0'));

  // 127 labels of one letter take 127 * 2 + 1 = 255 bytes, the longest name allowed; one label
  // more makes 257.
  std::string labels127, labels128;
  for (int i = 0; i < 127; ++i) labels127 += "a.";
  labels128 = labels127 + "a";
  int ok;
  EXPECT_EQ(fromdot(labels127).size(), 255u);

  struct Case {
    std::string text;
  } failing[] = {{std::string(64, 'x')}, {labels128}, {"a." + std::string(64, 'x') + ".b"}};
  for (const auto &c : failing) {
    errno = 0;
    EXPECT_EQ(fromdot(c.text, &ok), "<fail>");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(errno, error_proto);
  }
}

TEST(DomainFromdot, ReplacesOnlyOnSuccess) {
  char *name = nullptr;
  ASSERT_EQ(dns_domain_fromdot(&name, "old", 3), 1);
  char *old = name;
  std::string long_label(64, 'x');
  EXPECT_EQ(dns_domain_fromdot(&name, long_label.data(), 64), 0);
  // Pointer and bytes are both compared: a failed call neither swaps the old name nor writes over
  // it.
  EXPECT_EQ(name, old);
  EXPECT_EQ(std::string(name, 5), std::string("\3old\0", 5));
  ASSERT_EQ(dns_domain_fromdot(&name, "new", 3), 1);
  EXPECT_EQ(std::string(name, 5), std::string("\3new\0", 5));
  dns_domain_free(&name);
  EXPECT_EQ(name, nullptr);
  dns_domain_free(&name); // null is fine
}

TEST(DomainTodot, Text) {
  EXPECT_EQ(todot(std::string("\4MAIL\7Example\0", 14)), "mail.example");
  EXPECT_EQ(todot(std::string("\3a.b\0", 5)), "a\\056b");
  EXPECT_EQ(todot(std::string("\1\377\0", 3)), "\\377");
  EXPECT_EQ(todot(std::string("\5a-_09\0", 7)), "a-_09");
  EXPECT_EQ(todot(std::string(1, '\0')), ".");
  EXPECT_EQ(todot(std::string("\1x\0", 3), "keep:"), "keep:x");
}

// The wire name here has no capitals, since the text form folds them and they would not survive
// the trip.
TEST(DomainTodot, RoundTripGivesTheSameWireName) {
  std::string wire = std::string("\5we!rd\3a.b\2\0\377\0", 14);
  char *again = nullptr;
  std::string text = todot(wire);
  ASSERT_EQ(dns_domain_fromdot(&again, text.data(), static_cast<unsigned int>(text.size())), 1);
  EXPECT_EQ(std::string(again, dns_domain_length(again)), wire);
  dns_domain_free(&again);
}

TEST(Name4Domain, ReverseName) {
  char name[DNS_NAME4_DOMAIN];
  dns_name4_domain(name, "\300\0\2\1");
  // Escapes of three octal digits keep the digit after them as text. The size is 2 + 2 + 2 + 4 + 8
  // + 5 + 1 = 24 bytes.
  EXPECT_EQ(std::string(name, dns_domain_length(name)),
            std::string("\0011\0012\0010\003192\7in-addr\4arpa\0", 24));
  dns_name4_domain(name, "\377\377\377\377");
  EXPECT_EQ(dns_domain_length(name), 30u);
  EXPECT_EQ(todot(name), "255.255.255.255.in-addr.arpa");
}

} // namespace
