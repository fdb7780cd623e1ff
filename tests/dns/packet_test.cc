/*
 * Feeds hand-built DNS packets to the low-level parsing functions and to the readers of address
 * and reverse-name answers, then checks the shuffling of addresses and the random numbers. Packets
 * are strings put together from a header, questions and records, so a case can cut or distort them
 * at an exact byte. Positions count from the start of the packet, and the position functions
 * return the place after what they read, or 0 for a refusal. A refusal sets errno to error_proto,
 * which is why tests clear errno before they look at it.
 */
#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"

#include "dnstest.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

using namespace velmo::dnstest;

// The header takes 12 bytes, so whatever is appended to it starts at position 12, the default of
// parse().
const std::string hdr = header(0x1234, 0x8180, 1, 0);

// Name parsing at position 12 of a packet whose header is hdr.
struct Parsed {
  unsigned int skip, get;
  std::string name;
};

// Runs the skipping and the extracting function over the same bytes, so that a test can compare
// where each of them ends. The name stays empty when extraction fails, and freeing the null
// pointer is then harmless.
Parsed parse(const std::string &packet, unsigned int pos = 12) {
  Parsed p;
  auto len = static_cast<unsigned int>(packet.size());
  p.skip = dns_packet_skipname(packet.data(), len, pos);
  char *name = nullptr;
  p.get = dns_packet_getname(packet.data(), len, pos, &name);
  if (p.get) p.name = std::string(name, dns_domain_length(name));
  dns_domain_free(&name);
  return p;
}

// Pointers: two bytes 11xxxxxx xxxxxxxx.
std::string ptr(unsigned int target) {
  // The top two bits mark a pointer and the other 14 hold the target, so it must be below 16384:
  // 12 gives c0 0c, 271 gives c1 0f.
  return {static_cast<char>(0xc0 | (target >> 8)), static_cast<char>(target & 255)};
}

TEST(PacketCopy, StaysInsideThePacket) {
  std::string p = "0123456789";
  char area[12];
  EXPECT_EQ(dns_packet_copy(p.data(), 10, 6, area, 4), 10u);
  EXPECT_EQ(std::string(area, 4), "6789");
  errno = 0;
  EXPECT_EQ(dns_packet_copy(p.data(), 10, 7, area, 4), 0u);
  EXPECT_EQ(errno, error_proto);
  // A position beyond the end is refused even when no bytes are wanted.
  EXPECT_EQ(dns_packet_copy(p.data(), 10, 11, area, 0), 0u);
  // UINT_MAX - 1 + 4 wraps round to 2, which would pass a plain comparison of the sum with the
  // length.
  EXPECT_EQ(dns_packet_copy(p.data(), 10, UINT_MAX - 1, area, 4), 0u);
}

TEST(PacketNames, Plain) {
  std::string name = wire("www.example");
  Parsed p = parse(hdr + name + "rest");
  EXPECT_EQ(p.skip, 12 + name.size());
  EXPECT_EQ(p.get, 12 + name.size());
  EXPECT_EQ(p.name, name);
}

TEST(PacketNames, CompressionBackwards) {
  // "foo" at 12, then "bar" followed by a pointer to it at 17.
  std::string packet = hdr + wire("foo") + "\3bar" + ptr(12);
  Parsed p = parse(packet, 17);
  // The name ends after its pointer, 17 + 4 + 2 = 23, not after the label it borrows at 12.
  EXPECT_EQ(p.skip, 23u);
  EXPECT_EQ(p.get, 23u);
  EXPECT_EQ(p.name, wire("bar.foo"));
}

TEST(PacketNames, HostileNamesGiveZero) {
  std::string l63 = std::string(1, 63) + std::string(63, 'x');
  std::string too_long; // 5 labels of 63: 320 bytes
  for (int i = 0; i < 5; ++i) too_long += l63;
  // Three 63-byte labels reached through pointers: 4 * 64 + 1 > 255.
  std::string via_pointers = hdr + l63 + std::string(1, '\0');
  for (int i = 0; i < 3; ++i) {
    // Finds the start of the piece added last. The first is a label and a zero, 64 + 1 bytes, the
    // later ones a label and a pointer, 64 + 2. With 77 bytes at first, the pointers lead to 12,
    // 77 and 143, and the case starts at 209.
    unsigned int before = static_cast<unsigned int>(via_pointers.size()) - (i ? 66 : 65);
    via_pointers += l63 + ptr(before);
  }
  // A forward pointer is refused even though a complete name stands at its target. The cases with
  // skip_ok set are well formed where they stand and fail only once their pointers are followed or
  // the full length is added up.
  struct Case {
    const char *what;
    std::string packet;
    unsigned int pos;
    bool skip_ok; // skipping does not follow pointers
  } cases[] = {
      {"forward pointer", hdr + ptr(14) + wire("a"), 12, true},
      {"pointer to itself", hdr + ptr(12), 12, true},
      {"loop through a label", hdr + "\1a" + ptr(12), 12, true},
      {"loop between two names", hdr + "\1a" + ptr(16) + "\1b" + ptr(12), 16, true},
      {"label type 01", hdr + "\x41" + "abc", 12, false},
      {"label type 10", hdr + "\x80" + "abc", 12, false},
      // Long enough that, read as plain labels of 65 or 128 bytes, both would
      // make a valid name: only the type refuses them.
      {"label type 01, long packet", hdr + "\x41" + std::string(65, 'a') + std::string(200, '\0'),
       12, false},
      {"label type 10, long packet", hdr + "\x80" + std::string(128, 'a') + std::string(200, '\0'),
       12, false},
      {"label past the end", hdr + "\3ww", 12, false},
      {"no final zero", hdr + "\3www", 12, false},
      {"half a pointer", hdr + "\xc0", 12, false},
      {"position past the end", hdr, 13, false},
      {"over 255 bytes", hdr + too_long + std::string(1, '\0'), 12, false},
      {"over 255 bytes through pointers", via_pointers,
       static_cast<unsigned int>(via_pointers.size()) - 66, true},
  };
  for (const auto &c : cases) {
    errno = 0;
    Parsed p = parse(c.packet, c.pos);
    EXPECT_EQ(p.get, 0u) << c.what;
    EXPECT_EQ(errno, error_proto) << c.what;
    EXPECT_EQ(p.skip != 0, c.skip_ok) << c.what;
  }
}

TEST(PacketNames, AtMost128Pointers) {
  // "a" at 12; pointer 1 at 15 leads to it, pointer k at 13 + 2k to pointer k - 1.
  std::string packet = hdr + wire("a") + ptr(12);
  for (int k = 2; k <= 129; ++k) packet += ptr(13 + 2 * (k - 1));
  // Starting at pointer 128 takes exactly 128 jumps to reach "a", and one further on takes 129.
  // Each pointer leads backwards and the name has only 3 bytes, so the number of jumps alone
  // decides.
  Parsed ok = parse(packet, 13 + 2 * 128);
  EXPECT_EQ(ok.name, wire("a"));
  Parsed refused = parse(packet, 13 + 2 * 129);
  EXPECT_EQ(refused.get, 0u);
}

TEST(PacketNames, GetnameReplacesThePreviousName) {
  std::string packet = hdr + wire("x.y");
  char *name = nullptr;
  ASSERT_EQ(dns_domain_fromdot(&name, "old", 3), 1);
  EXPECT_NE(dns_packet_getname(packet.data(), static_cast<unsigned int>(packet.size()), 12, &name),
            0u);
  EXPECT_EQ(std::string(name, 5), wire("x.y"));
  // A length of 13 leaves only the first label's length byte inside the packet.
  EXPECT_EQ(dns_packet_getname(packet.data(), 13, 12, &name), 0u);
  EXPECT_EQ(std::string(name, 5), wire("x.y")); // untouched on failure
  dns_domain_free(&name);
}

// Runs one of the answer readers on a packet: its result in *r, what it
// wrote as a string.
using Reader = int (*)(stralloc *, const char *, unsigned int);

std::string read_answer(Reader reader, const std::string &packet, int *r) {
  stralloc out = {};
  *r = reader(&out, packet.data(), static_cast<unsigned int>(packet.size()));
  std::string s = str(out);
  alloc_free(out.data);
  return s;
}

// Records count by type, class and data length; the owner is not compared, so the address of
// other.example is taken too. With no answers to read, a question cut after its name still gives
// 0, but a malformed question name gives -1. The first cut keeps 13 of a record's 2 + 10 + 4
// bytes, one byte of the address.
TEST(Ip4Packet, CollectsAddressRecords) {
  const std::string owner = ptr(12);
  const std::string q = question("host.example", 1);
  struct Case {
    const char *what;
    std::string packet;
    int r;
    std::string ips;
  } cases[] = {
      {"three addresses",
       header(1, 0x8180, 1, 3) + q + a_record(owner, "10.0.0.1") + a_record(owner, "10.0.0.2") +
           a_record(wire("other.example"), "10.0.0.3"),
       0, "10.0.0.1 10.0.0.2 10.0.0.3"},
      {"alias, other class, other length skipped",
       header(1, 0x8180, 1, 4) + q + record(owner, 5, 1, wire("t.example")) +
           record(owner, 1, 3, "\1\2\3\4") + record(owner, 1, 1, "\1\2\3\4\5") +
           a_record(owner, "10.0.0.9"),
       0, "10.0.0.9"},
      {"no question",
       header(1, 0x8180, 0, 2) + a_record(wire("host.example"), "10.0.0.1") +
           a_record(wire("host.example"), "10.0.0.2"),
       0, "10.0.0.1 10.0.0.2"},
      {"two questions",
       header(1, 0x8180, 2, 2) + q + question("other.example", 1) + a_record(owner, "10.0.0.1") +
           a_record(owner, "10.0.0.2"),
       0, "10.0.0.1 10.0.0.2"},
      {"no answers", header(1, 0x8183, 1, 0) + q, 0, ""},
      {"no answers, question cut", header(1, 0x8180, 1, 0) + wire("host.example"), 0, ""},
      {"cut inside a record",
       header(1, 0x8180, 1, 1) + q + a_record(owner, "10.0.0.1").substr(0, 13), -1, ""},
      {"more answers counted than sent", header(1, 0x8180, 1, 2) + q + a_record(owner, "10.0.0.1"),
       -1, ""},
      {"cut inside the header", header(1, 0x8180, 1, 1).substr(0, 11), -1, ""},
      {"hostile question name", header(1, 0x8180, 1, 0) + "\x41" + "abc" + u16(1) + u16(1), -1, ""},
  };
  for (const auto &c : cases) {
    int r;
    std::string ips = read_answer(dns_ip4_packet, c.packet, &r);
    EXPECT_EQ(r, c.r) << c.what;
    // After -1 the output is left out of the comparison, as some addresses may have been written
    // before the error.
    if (c.r == 0) {
      EXPECT_EQ(ip_list(ips), c.ips) << c.what;
    }
  }
}

// Finding no usable record is a success with an empty name, and only a malformed packet gives -1.
// In the compressed case the question's labels 1 and 2 take positions 12 to 15, so the pointer to
// 16 adds "0.192.in-addr.arpa" to "host".
TEST(NamePacket, TakesTheFirstPointerRecord) {
  const std::string owner = ptr(12);
  const std::string q = question("1.2.0.192.in-addr.arpa", 12);
  struct Case {
    const char *what;
    std::string packet;
    int r;
    std::string name;
  } cases[] = {
      {"two records",
       header(1, 0x8180, 1, 2) + q + record(owner, 12, 1, wire("first.example")) +
           record(owner, 12, 1, wire("second.example")),
       0, "first.example"},
      {"after an alias",
       header(1, 0x8180, 1, 2) + q + record(owner, 5, 1, wire("x.example")) +
           record(owner, 12, 1, wire("Mail.EXAMPLE")),
       0, "mail.example"},
      {"name compressed into the question",
       header(1, 0x8180, 1, 1) + q + record(owner, 12, 1, "\4host" + ptr(16)), 0,
       "host.0.192.in-addr.arpa"},
      {"odd bytes", header(1, 0x8180, 1, 1) + q + record(owner, 12, 1, std::string("\3a b\0", 5)),
       0, "a\\040b"},
      {"other class", header(1, 0x8180, 1, 1) + q + record(owner, 12, 3, wire("x.example")), 0, ""},
      {"only other types", header(1, 0x8180, 1, 1) + q + a_record(owner, "10.0.0.1"), 0, ""},
      {"no answers", header(1, 0x8183, 1, 0) + q, 0, ""},
      {"cut inside a record",
       header(1, 0x8180, 1, 1) + q + record(owner, 12, 1, wire("x.example")).substr(0, 8), -1, ""},
      {"cut inside the header", hdr.substr(0, 7), -1, ""},
      {"hostile name in the data", header(1, 0x8180, 1, 1) + q + record(owner, 12, 1, ptr(200)), -1,
       ""},
  };
  for (const auto &c : cases) {
    int r;
    std::string name = read_answer(dns_name_packet, c.packet, &r);
    EXPECT_EQ(r, c.r) << c.what;
    if (c.r == 0) {
      EXPECT_EQ(name, c.name) << c.what;
    }
  }
}

TEST(Sortip, ShufflesWholeAddresses) {
  std::string three = "\1\1\1\1\2\2\2\2\3\3\3\3";
  std::set<std::string> orders;
  for (int i = 0; i < 600; ++i) {
    std::string x = three + "tail";
    // 14 bytes are three whole addresses and two bytes over, which must not move.
    dns_sortip(x.data(), 14);
    EXPECT_EQ(x.substr(12), "tail"); // a partial group stays where it was
    EXPECT_EQ(ip_list(x.substr(0, 12)), ip_list(three));
    orders.insert(x.substr(0, 12));
  }
  // With even odds, the chance that 600 shuffles miss one of the six orders is below 10^-46.
  EXPECT_EQ(orders.size(), 6u); // every order turns up

  std::string one = "\1\2\3\4";
  dns_sortip(one.data(), 4);
  EXPECT_EQ(one, "\1\2\3\4");
  dns_sortip(nullptr, 0);
}

TEST(Random, InRangeAndUnbiased) {
  EXPECT_EQ(dns_random(0), 0u);
  EXPECT_EQ(dns_random(1), 0u);
  int counts[3] = {};
  for (int i = 0; i < 30000; ++i) {
    unsigned int r = dns_random(3);
    ASSERT_LT(r, 3u);
    ++counts[r];
  }
  // The count of each value has a standard deviation of about 82, so a margin of 600 is over seven
  // of them and chance failures are negligible.
  for (int c : counts) EXPECT_NEAR(c, 10000, 600);

  // With n = 3 * 2^30 a plain remainder would give the lowest 2^30 values
  // half of the time instead of a third.
  const unsigned int n = 3u << 30;
  // 2^32 is four blocks of 2^30. A remainder by n would map the first and the fourth block to the
  // lowest values, giving about 15000 hits here instead of 10000.
  int low = 0;
  for (int i = 0; i < 30000; ++i) {
    unsigned int r = dns_random(n);
    ASSERT_LT(r, n);
    low += r < (1u << 30);
  }
  EXPECT_NEAR(low, 10000, 600);
}

TEST(Random, ParentAndChildDrawDifferentNumbers) {
  dns_random(2); // the parent has seeded
  auto draw = [] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += std::to_string(dns_random(UINT_MAX)) + " ";
    return s;
  };
  // The child starts with a copy of the parent's generator state. If it went on from that copy,
  // its eight numbers would equal the parent's next eight. The second child shows that children
  // differ from one another as well.
  std::string child = in_child(draw);
  EXPECT_NE(child, draw());
  EXPECT_NE(child, in_child(draw));
}

} // namespace
