// The packet functions of the MX, TXT and AAAA lookups, on answers built here.

#include "dns/dns.h"
#include "error/error.h"

#include "dnstest.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmo::dnstest;

// A compression pointer to position 12, where the name of the first question starts.
const std::string owner("\xc0\x0c", 2);
// A root owner, type OPT, 1232 bytes, nothing else: never an answer.
const std::string opt_record("\0\0\x29\x04\xd0\0\0\0\0\0\0", 11);

// The data of an MX record is a 16-bit preference, high byte first, followed by the exchange as a
// wire name.
std::string mx(unsigned int preference, const std::string &exchange_wire) {
  return record(owner, 15, 1, u16(preference) + exchange_wire);
}

// "r: PREF NAME, PREF NAME" from what dns_mx_packet left.
std::string mx_result(const std::string &packet) {
  velmo::test::Sa out;
  int r = dns_mx_packet(&out, packet.data(), static_cast<unsigned int>(packet.size()));
  if (r == -1) return "-1 " + errno_text(errno);
  std::string s = std::to_string(r) + ":", x = str(out);
  std::size_t i = 0;
  // Each result is two bytes of preference, the name as text and a closing zero byte. The loop
  // wants at least one byte beyond the preference, so a stray rest of one or two bytes ends it and
  // shows up as "[left over]".
  while (i + 2 < x.size()) {
    std::size_t end = x.find('\0', i + 2);
    if (end == std::string::npos) return s + " [unended]";
    // Going through unsigned char keeps bytes above 127 from turning negative: 65535 is stored as
    // two bytes of 255.
    unsigned int pref =
        static_cast<unsigned char>(x[i]) << 8 | static_cast<unsigned char>(x[i + 1]);
    s += (i ? ", " : " ") + std::to_string(pref) + " " + x.substr(i + 2, end - i - 2);
    i = end + 1;
  }
  return i == x.size() ? s : s + " [left over]";
}

// The result tells the empty cases apart: 0 is a list of exchanges, 1 an answer without MX
// records, 2 a name that does not exist (response code 3 in 0x8183), and 3 a single record whose
// exchange is the root. Beside other records the root is an ordinary entry, wherever it stands.
// The cut record keeps 20 of its 25 bytes. In the case running past its record, the zero that
// would finish the name is in the packet but outside the record's 4 bytes, so the record's length
// is the limit.
TEST(MxPacket, Results) {
  const std::string q = question("mail.example", 15);
  struct Case {
    const char *what;
    std::string packet;
    std::string result;
  } cases[] = {
      {"sorted by preference",
       header(1, 0x8180, 1, 3) + q + mx(20, wire("b.example")) + mx(5, wire("A.Example")) +
           mx(65535, wire("c.example")),
       "0: 5 a.example, 20 b.example, 65535 c.example"},
      {"compressed exchange, alias and OPT skipped",
       header(1, 0x8180, 1, 4) + q + record(owner, 5, 1, wire("t.example")) + opt_record +
           record(owner, 15, 3, u16(1) + wire("x.example")) + mx(7, std::string("\2mx\xc0\x0c", 5)),
       "0: 7 mx.mail.example"},
      {"no MX records", header(1, 0x8180, 1, 1) + q + a_record(owner, "10.0.0.1"), "1:"},
      {"no such name", header(1, 0x8183, 1, 0) + q, "2:"},
      {"null MX", header(1, 0x8180, 1, 1) + q + mx(0, std::string(1, '\0')), "3: 0 ."},
      {"root among others is no null MX",
       header(1, 0x8180, 1, 2) + q + mx(0, std::string(1, '\0')) + mx(10, wire("a.example")),
       "0: 0 ., 10 a.example"},
      {"root last among others is no null MX either",
       header(1, 0x8180, 1, 3) + q + mx(10, wire("a.example")) + mx(20, wire("b.example")) +
           mx(30, std::string(1, '\0')),
       "0: 10 a.example, 20 b.example, 30 ."},
      {"cut inside the exchange",
       header(1, 0x8180, 1, 1) + q + mx(10, wire("a.example")).substr(0, 20),
       "-1 " + errno_text(error_proto)},
      {"record too short for a preference",
       header(1, 0x8180, 1, 1) + q + record(owner, 15, 1, "\1"), "-1 " + errno_text(error_proto)},
      {"exchange runs past its record",
       header(1, 0x8180, 1, 1) + q + record(owner, 15, 1, u16(1) + "\1a") + std::string("\0", 1),
       "-1 " + errno_text(error_proto)},
      {"more answers counted than sent", header(1, 0x8180, 1, 2) + q + mx(1, wire("a.example")),
       "-1 " + errno_text(error_proto)},
  };
  for (const auto &c : cases) EXPECT_EQ(mx_result(c.packet), c.result) << c.what;
}

// Only the three records of preference 10 may change places; the one of preference 5 comes last in
// the packet and must always come out first.
TEST(MxPacket, EqualPreferencesInRandomOrder) {
  const std::string packet = header(1, 0x8180, 1, 4) + question("mail.example", 15) +
                             mx(10, wire("a.example")) + mx(10, wire("b.example")) +
                             mx(10, wire("c.example")) + mx(5, wire("first.example"));
  std::map<std::string, int> seen;
  for (int i = 0; i < 300; ++i) ++seen[mx_result(packet)];
  EXPECT_EQ(seen.size(), 6u); // every order of the three
  for (const auto &[order, n] : seen) {
    EXPECT_EQ(order.substr(0, 19), "0: 5 first.example,") << order;
    // An even shuffle gives each order about 50 of the 300 runs, with a standard deviation near
    // 6.5, so 20 leaves room for chance but catches a strong bias.
    EXPECT_GT(n, 20) << order;
  }
}

// "r: [text] [text]" from what dns_txt_packet left.
std::string txt_result(const std::string &packet) {
  velmo::test::Sa out;
  int r = dns_txt_packet(&out, packet.data(), static_cast<unsigned int>(packet.size()));
  if (r == -1) return "-1 " + errno_text(errno);
  std::string s = std::to_string(r) + ":", x = str(out);
  std::size_t i = 0;
  // Each result is a 16-bit length and that many bytes; a terminator would not do, as the text may
  // hold zero bytes. The comparison allows equality because an empty text is just its two length
  // bytes.
  while (i + 2 <= x.size()) {
    std::size_t n = static_cast<unsigned char>(x[i]) << 8 | static_cast<unsigned char>(x[i + 1]);
    // Checked before substr, which would quietly shorten a text that claims more bytes than are
    // left.
    if (i + 2 + n > x.size()) return s + " [overlong]";
    s += " [" + x.substr(i + 2, n) + "]";
    i += 2 + n;
  }
  return i == x.size() ? s : s + " [left over]";
}

// The strings of one record are joined without a separator, while separate records stay separate.
// The binary case joins 4 and 255 bytes into 259, which needs both bytes of the result's length. A
// record of empty strings and one without any string both give an empty text. In the overrunning
// case the string claims 5 bytes and its record has 3 left; the "de" behind it belongs to the
// packet, not to the record. The cut record keeps its 12 leading bytes and loses all its data.
TEST(TxtPacket, Results) {
  const std::string q = question("t.example", 16);
  const std::string binary("\0\xff\\\n", 4);
  const std::string long_string(255, 'x');
  struct Case {
    const char *what;
    std::string packet;
    std::string result;
  } cases[] = {
      {"strings joined, one result per record",
       header(1, 0x8180, 1, 2) + q + record(owner, 16, 1, "\3one\3two") +
           record(owner, 16, 1, "\5three"),
       "0: [onetwo] [three]"},
      {"binary bytes and long strings",
       header(1, 0x8180, 1, 1) + q +
           record(owner, 16, 1, "\4" + binary + "\xff" + long_string + std::string("\0", 1)),
       "0: [" + binary + long_string + "]"},
      {"a record of empty strings, and one of none",
       header(1, 0x8180, 1, 2) + q + record(owner, 16, 1, std::string("\0\0", 2)) +
           record(owner, 16, 1, ""),
       "0: [] []"},
      {"other types and OPT skipped",
       header(1, 0x8180, 1, 3) + q + opt_record + record(owner, 99, 1, "\3spf") +
           record(owner, 16, 1, "\2ok"),
       "0: [ok]"},
      {"no such name", header(1, 0x8183, 1, 0) + q, "0:"},
      {"string runs past its record",
       header(1, 0x8180, 1, 1) + q + record(owner, 16, 1, "\5abc") + "de",
       "-1 " + errno_text(error_proto)},
      {"record cut short",
       header(1, 0x8180, 1, 1) + q + record(owner, 16, 1, "\3abc").substr(0, 12),
       "-1 " + errno_text(error_proto)},
  };
  for (const auto &c : cases) EXPECT_EQ(txt_result(c.packet), c.result) << c.what;
}

// "r: U S M hex, U S M hex" from what dns_tlsa_packet left.
std::string tlsa_result(const std::string &packet) {
  velmo::test::Sa out;
  int r = dns_tlsa_packet(&out, packet.data(), static_cast<unsigned int>(packet.size()));
  if (r == -1) return "-1 " + errno_text(errno);
  std::string s = std::to_string(r) + ":", x = str(out);
  std::size_t i = 0;
  // Each result is three single-byte fields, a 16-bit length and the data, so five bytes are the
  // smallest complete one. A space follows each of the three numbers, which is why a record
  // without data ends in a space.
  while (i + 5 <= x.size()) {
    std::size_t n =
        static_cast<unsigned char>(x[i + 3]) << 8 | static_cast<unsigned char>(x[i + 4]);
    if (i + 5 + n > x.size()) return s + " [overlong]";
    s += i ? ", " : " ";
    for (int k = 0; k < 3; ++k) s += std::to_string(static_cast<unsigned char>(x[i + k])) + " ";
    for (std::size_t k = 0; k < n; ++k) {
      static const char hex[] = "0123456789abcdef";
      unsigned char c = static_cast<unsigned char>(x[i + 5 + k]);
      // High digit first: byte 0x30 is printed as "30".
      s += hex[c >> 4];
      s += hex[c & 15];
    }
    i += 5 + n;
  }
  return i == x.size() ? s : s + " [left over]";
}

std::string times(int n, const std::string &s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The results keep the order of the answer, without sorting or shuffling. Three bytes are the
// least a record may have, and the data after them may be empty; a shorter record makes the whole
// answer fail, while records of another type or class are passed over. The 300 bytes of data are
// 0x012c, so a reader that dropped the high length byte would see only 44. The cut record keeps 30
// of its 47 bytes.
TEST(TlsaPacket, Results) {
  const std::string q = question("_25._tcp.mx.example", 52);
  const std::string digest(32, '\xab');
  const std::string big(300, '\x01'); // a length that needs both bytes
  struct Case {
    const char *what;
    std::string packet;
    std::string result;
  } cases[] = {
      {"records in answer order",
       header(1, 0x8180, 1, 2) + q + record(owner, 52, 1, "\3\1\1" + digest) +
           record(owner, 52, 1, std::string("\2\0\0\x30\x82", 5)),
       "0: 3 1 1 " + times(32, "ab") + ", 2 0 0 3082"},
      {"long data, and a record of no data",
       header(1, 0x8180, 1, 2) + q + record(owner, 52, 1, std::string("\3\0\0", 3) + big) +
           record(owner, 52, 1, std::string("\1\1\2", 3)),
       "0: 3 0 0 " + times(300, "01") + ", 1 1 2 "},
      {"through an alias; other types, other class and OPT skipped",
       header(1, 0x8180, 1, 5) + q + record(owner, 5, 1, wire("t.example")) + opt_record +
           record(wire("t.example"), 52, 3, "\3\1\1x") + a_record(owner, "10.0.0.1") +
           record(wire("t.example"), 52, 1, std::string("\3\1\1\x00\xff", 5)),
       "0: 3 1 1 00ff"},
      {"no records", header(1, 0x8180, 1, 1) + q + a_record(owner, "10.0.0.1"), "0:"},
      {"no such name", header(1, 0x8183, 1, 0) + q, "0:"},
      {"record of 2 bytes", header(1, 0x8180, 1, 1) + q + record(owner, 52, 1, "\3\1"),
       "-1 " + errno_text(error_proto)},
      {"record of no bytes", header(1, 0x8180, 1, 1) + q + record(owner, 52, 1, ""),
       "-1 " + errno_text(error_proto)},
      {"record cut short",
       header(1, 0x8180, 1, 1) + q + record(owner, 52, 1, "\3\1\1" + digest).substr(0, 30),
       "-1 " + errno_text(error_proto)},
  };
  for (const auto &c : cases) EXPECT_EQ(tlsa_result(c.packet), c.result) << c.what;
}

} // namespace

namespace {

// Sorted as text, because the addresses arrive in random order and the expected strings have to be
// fixed. Text order puts "2001:db8::1" before "::1", as a digit sorts before a colon. Bytes that
// make no whole address are reported instead of dropped.
std::string ip6_text(const std::string &bytes) {
  std::vector<std::string> ips;
  for (std::size_t i = 0; i + 16 <= bytes.size(); i += 16) {
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, bytes.data() + i, text, sizeof text);
    ips.push_back(text);
  }
  std::sort(ips.begin(), ips.end());
  std::string out;
  for (const auto &ip : ips) out += (out.empty() ? "" : " ") + ip;
  return out + (bytes.size() % 16 ? " [partial]" : "");
}

std::string aaaa(const std::string &owner_wire, const std::string &ip6) {
  char b[16];
  inet_pton(AF_INET6, ip6.c_str(), b);
  // The explicit length keeps the zero bytes that most of these addresses contain.
  return record(owner_wire, 28, 1, std::string(b, 16));
}

// Only data of exactly 16 bytes counts as an address. 32 bytes are not read as two addresses, and
// a wrong length skips that record without failing the answer. An IPv4-mapped address is kept like
// any other. The cut record keeps 20 of its 28 bytes, half of the address, and that is an error
// because the record claims more than the packet has.
TEST(Ip6Packet, CollectsAddressRecords) {
  const std::string q = question("host.example", 28);
  struct Case {
    const char *what;
    std::string packet;
    std::string result;
  } cases[] = {
      {"through an alias",
       header(1, 0x8180, 1, 3) + q + record(owner, 5, 1, wire("t.example")) +
           aaaa(wire("t.example"), "2001:db8::1") + aaaa(wire("t.example"), "::ffff:10.0.0.1"),
       "0: 2001:db8::1 ::ffff:10.0.0.1"},
      {"A, other class, other length and OPT skipped",
       header(1, 0x8180, 1, 5) + q + a_record(owner, "10.0.0.1") +
           record(owner, 28, 3, std::string(16, '\1')) +
           record(owner, 28, 1, std::string(4, '\1')) + opt_record + aaaa(owner, "::2"),
       "0: ::2"},
      {"data of 15, 17 and 32 bytes passed over",
       header(1, 0x8180, 1, 5) + q + aaaa(owner, "::1") +
           record(owner, 28, 1, std::string(15, '\1')) +
           record(owner, 28, 1, std::string(17, '\2')) +
           record(owner, 28, 1, std::string(32, '\3')) + aaaa(owner, "::2"),
       "0: ::1 ::2"},
      {"no such name", header(1, 0x8183, 1, 0) + q, "0: "},
      {"cut inside an address",
       header(1, 0x8180, 1, 1) + q + aaaa(owner, "2001:db8::1").substr(0, 20),
       "-1 " + errno_text(error_proto)},
  };
  for (const auto &c : cases) {
    velmo::test::Sa out;
    int r = dns_ip6_packet(&out, c.packet.data(), static_cast<unsigned int>(c.packet.size()));
    // errno is read only after -1, since a success need not leave it in any particular state.
    EXPECT_EQ(r == -1 ? "-1 " + errno_text(errno) : std::to_string(r) + ": " + ip6_text(str(out)),
              c.result)
        << c.what;
  }
}

TEST(Ip6Packet, ShufflesWholeAddresses) {
  std::string packet = header(1, 0x8180, 1, 3) + question("h.example", 28) + aaaa(owner, "::1") +
                       aaaa(owner, "::2") + aaaa(owner, "::3");
  std::set<std::string> orders;
  for (int i = 0; i < 200; ++i) {
    velmo::test::Sa out;
    ASSERT_EQ(dns_ip6_packet(&out, packet.data(), static_cast<unsigned int>(packet.size())), 0);
    // The sorted text stays the same only if the 16-byte groups move as wholes; a shuffle by 4
    // bytes would mix the addresses.
    ASSERT_EQ(ip6_text(str(out)), "::1 ::2 ::3");
    // The raw bytes go into the set, as they still show the order that ip6_text() sorts away.
    orders.insert(str(out));
  }
  // With even odds, 200 shuffles miss one of the six orders with a chance of about 10^-15.
  EXPECT_EQ(orders.size(), 6u);
}

// Each byte gives two labels, low half first, starting from the last byte: 0xab becomes "b.a".
// Zeros hidden by "::" are written out, so there are always 32 of these labels. The wire form
// takes 32 * 2 bytes for them, 4 for ip6, 5 for arpa and 1 for the final zero, 74 in all, and the
// last check ties the buffer constant to that length exactly.
TEST(Name6Domain, NibblesLowestFirst) {
  char ip[16];
  inet_pton(AF_INET6, "2001:db8::567:89ab", ip);
  char name[DNS_NAME6_DOMAIN];
  dns_name6_domain(name, ip);
  velmo::test::Sa text;
  ASSERT_EQ(dns_domain_todot_cat(&text, name), 1);
  EXPECT_EQ(str(text), "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
  EXPECT_EQ(dns_domain_length(name), unsigned{DNS_NAME6_DOMAIN});
}

} // namespace
