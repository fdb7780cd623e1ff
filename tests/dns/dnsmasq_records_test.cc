// AAAA, PTR for IPv6, MX, TXT and large A answers through dnsmasq, compared with what dig says,
// with the server named in resolv.conf.

#include "dns/dns.h"
#include "error/error.h"

#include "dnstest.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace velmo::dnstest;
using velmo::test::run;

// Each Records test runs once for each address here. The address goes after dig's @ and into the
// child's resolv.conf, so the lookup is tried over IPv4 and over IPv6.
const char *const servers[] = {"127.0.0.1", "::1"};

// The lookup under test and dig ask the same server at the same address, GetParam(), so a
// difference between them comes from the client side. Lookups run in a child and come back as
// text: a result code, a colon and the data, or "-1" and the name of the errno. A failure thus
// shows up as a mismatch in the comparison.
class Records : public testing::TestWithParam<const char *> {
protected:
  static void SetUpTestSuite() { server = std::make_unique<Dnsmasq>("127.0.0.1,::1"); }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<Dnsmasq> server;

  // dig's answer lines, sorted.
  std::vector<std::string> dig(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {velmo::test::system_program("dig"), "+short", "+time=2",
                                     "+tries=1", std::string("@") + GetParam()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::istringstream in(run(argv).out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    // The order of records in an answer may change from one query to the next, so callers compare
    // sorted lists.
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Runs f in a child whose resolv.conf names this test's server.
  std::string with_server(const std::function<std::string()> &f) {
    std::string conf = std::string("nameserver ") + GetParam() + "\n";
    return in_child([&] {
      resolv_conf(&conf);
      // VORNEXIP takes the place of the servers in resolv.conf. An inherited value would send the
      // lookup elsewhere and leave the file written above untested.
      unsetenv("VORNEXIP");
      return f();
    });
  }

  // "r: PREF NAME.|PREF NAME.|..." in the order of the result, names ended
  // by a dot as dig writes them.
  std::string mx(const std::string &name) {
    return with_server([&] {
      stralloc out = {}, in = sa(name);
      int r = dns_mx(&out, &in);
      if (r == -1) return "-1 " + errno_text(errno);
      std::string s = std::to_string(r) + ":", x = str(out);
      // Each record is two bytes of preference, high byte first, then the name and a NUL. The
      // bytes 0, 10, "mx1.example.test", 0 read as preference 10 and that name, and i moves on to
      // the byte after the NUL.
      for (std::size_t i = 0; i + 2 < x.size();) {
        std::size_t end = x.find('\0', i + 2);
        unsigned int pref =
            static_cast<unsigned char>(x[i]) << 8 | static_cast<unsigned char>(x[i + 1]);
        std::string host = x.substr(i + 2, end - i - 2);
        // The root name "." already is its own dot, so a null MX reads "0 ." as in dig. The blank
        // after the colon comes with the first record: a result without records stays "1:" or
        // "2:".
        s += (i ? "|" : " ") + std::to_string(pref) + " " + host + (host == "." ? "" : ".");
        i = end + 1;
      }
      return s;
    });
  }
};

std::unique_ptr<Dnsmasq> Records::server;

// A separator at the end adds no empty part, while one in the middle does: "a\nb\n" gives two
// parts and "a\n\nb\n" three. The tool's output can therefore be counted by lines.
std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

TEST_P(Records, MxAgreesWithDig) {
  for (const char *name : {"mail.example.test", "other.example.test"}) {
    std::string got = mx(name);
    // Stops here on a failed or empty lookup, whose text has no "0: " in front, before the
    // preferences are cut out and given to stoi.
    ASSERT_EQ(got.substr(0, 3), "0: ") << name << ": " << got;
    auto exchanges = split(got.substr(3), '|');
    // In order of preference as returned, the same set as dig's.
    for (std::size_t i = 1; i < exchanges.size(); ++i)
      EXPECT_LE(std::stoi(exchanges[i - 1]), std::stoi(exchanges[i])) << got;
    // Sorting loses the order of preference, so it has to come after the check above. It sorts as
    // text, just as dig() does, which puts "10 a." before "5 b." on both sides.
    std::sort(exchanges.begin(), exchanges.end());
    EXPECT_EQ(exchanges, dig({"MX", name})) << name;
  }
  // Three exchanges at preference 10 and the backup at 30; the next test builds on this set.
  EXPECT_EQ(dig({"MX", "mail.example.test"}).size(), 4u);
}

TEST_P(Records, MxEqualPreferencesComeInEveryOrder) {
  std::string orders = with_server([] {
    stralloc out = {}, in = sa("mail.example.test");
    std::vector<std::string> seen;
    // Three equal exchanges have 3 * 2 * 1 = 6 orders. If all are equally likely, the chance that
    // 100 lookups miss one of them is about 6 * (5/6)^100, less than one in ten million.
    for (int i = 0; i < 100; ++i) {
      if (dns_mx(&out, &in) != DNS_MX_FOUND) return std::string("failed");
      std::string x = str(out);
      // The last record is 22 bytes: 2 of preference, 19 of name and the NUL. The preference 30 is
      // the bytes 0 and 0x1e, and needs the explicit length because a plain literal would end at
      // its first byte.
      if (x.substr(x.size() - 22) != std::string("\0\x1e", 2) + "backup.example.test" + '\0')
        return "backup not last: " + x;
      // Whole results are compared byte for byte. With the backup fixed at the end, two different
      // results can differ just in the order of the other three.
      if (std::find(seen.begin(), seen.end(), x) == seen.end()) seen.push_back(x);
    }
    return std::to_string(seen.size());
  });
  EXPECT_EQ(orders, "6") << "all orders of three equal exchanges in 100 lookups";
}

TEST_P(Records, MxTellsTheCasesApart) {
  // Code 3 is a null MX, a record that says the name takes no mail; it still carries its one
  // record, preference 0 and the name ".". Codes 1 and 2 come with no data, hence nothing after
  // their colon.
  EXPECT_EQ(mx("nullmx.example.test"), "3: 0 .");
  EXPECT_EQ(dig({"MX", "nullmx.example.test"}), std::vector<std::string>{"0 ."});
  EXPECT_EQ(mx("three.example.test"), "1:"); // the name has addresses, no MX
  EXPECT_EQ(mx("nothere.example.test"), "2:");
  EXPECT_TRUE(dig({"MX", "three.example.test"}).empty());
}

// A TXT line of dig's as the bytes of the record: the strings joined,
// \DDD and \X undone.
std::string from_dig(const std::string &line) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      // The blank between two strings is dropped here, so "part one" "part two" in quotes becomes
      // part onepart two.
      continue;
    } else if (c == '\\' && i + 3 < line.size() && isdigit(line[i + 1])) {
      // dig writes the byte in decimal: \255 is 0xff. With the loop's own step, i passes all four
      // characters. The digit case must be tested before the plain one, or \000 would come out as
      // the three characters 000.
      out += static_cast<char>(std::stoi(line.substr(i + 1, 3)));
      i += 3;
    } else if (c == '\\') {
      // Taking the next character here keeps an escaped quote from ending the string.
      out += line[++i];
    } else {
      out += c;
    }
  }
  return out;
}

TEST_P(Records, TxtAgreesWithDig) {
  for (const char *name : {"txt.example.test", "bin.example.test", "nothere.example.test"}) {
    std::string got = with_server([&] {
      stralloc out = {}, in = sa(name);
      if (dns_txt(&out, &in) == -1) return "-1 " + errno_text(errno);
      return str(out);
    });
    std::vector<std::string> records;
    // Each record is a length of two bytes, high byte first, and then that many bytes: 0, 7 and
    // seven bytes move i from 0 to 9. A failed lookup fails the comparison too: "-1" reads as the
    // length 0x2d31, and the rest of the message becomes one record that dig does not have.
    for (std::size_t i = 0; i + 2 <= got.size();) {
      std::size_t n =
          static_cast<unsigned char>(got[i]) << 8 | static_cast<unsigned char>(got[i + 1]);
      records.push_back(got.substr(i + 2, n));
      i += 2 + n;
    }
    std::vector<std::string> expected;
    for (const auto &line : dig({"TXT", name})) expected.push_back(from_dig(line));
    std::sort(records.begin(), records.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected) << name;
  }
  // Tests the helper itself, as an error in it could hide one in the lookup. The expected literal
  // is in two pieces because a, b and c are hex digits and would be taken into \x7f; the length 7
  // keeps the leading NUL.
  EXPECT_EQ(from_dig("\"\\000\\255\\\\\\127\" \"abc\""), std::string("\0\xff\\\x7f"
                                                                     "abc",
                                                                     7));
  EXPECT_EQ(dig({"TXT", "txt.example.test"}).size(), 2u);
}

std::string ip6_text(const std::string &bytes) {
  std::vector<std::string> ips;
  for (std::size_t i = 0; i + 16 <= bytes.size(); i += 16) {
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, bytes.data() + i, text, sizeof text);
    ips.push_back(text);
  }
  // Sorted as text, not by value: "2001:db8:0:1::13" comes before "2001:db8::11" because '0' is
  // less than ':'. The expected strings below are in this order, and so is dig()'s list.
  std::sort(ips.begin(), ips.end());
  std::string out;
  for (const auto &ip : ips) out += (out.empty() ? "" : " ") + ip;
  return out;
}

TEST_P(Records, Ip6AgreesWithDig) {
  auto ip6 = [&](const std::string &name) {
    return with_server([&] {
      stralloc out = {}, in = sa(name);
      if (dns_ip6(&out, &in) == -1) return "-1 " + errno_text(errno);
      return "0: " + ip6_text(str(out));
    });
  };
  auto joined = [](const std::vector<std::string> &v) {
    std::string s;
    for (const auto &x : v) s += (s.empty() ? "" : " ") + x;
    return s;
  };
  EXPECT_EQ(ip6("six.example.test"), "0: " + joined(dig({"AAAA", "six.example.test"})));
  // The same answer written out, so that the test does not rest on dig alone.
  EXPECT_EQ(ip6("six.example.test"), "0: 2001:db8:0:1::13 2001:db8::11 2001:db8::12");
  // dig shows the alias too; the addresses are the target's.
  EXPECT_EQ(ip6("sixalias.example.test"), "0: 2001:db8:0:1::13 2001:db8::11 2001:db8::12");
  // The alias's target and its three addresses.
  EXPECT_EQ(dig({"AAAA", "sixalias.example.test"}).size(), 4u);
  // Unlike dns_mx, dns_ip6 returns 0 with no data both for a name without AAAA records and for one
  // that does not exist.
  EXPECT_EQ(ip6("three.example.test"), "0: ");
  EXPECT_EQ(ip6("nothere.example.test"), "0: ");
}

TEST_P(Records, Ip6QualifiesWithTheSearchDomains) {
  for (const char *name : {"six", "sixalias", "six.example.test", "nothere"}) {
    std::string got = with_server([&] {
      // The domain without the name comes first, so finding "six" means that the search went on to
      // the second one.
      setenv("LOCALDOMAIN", "nothere.test example.test", 1);
      stralloc out = {}, fqdn = {}, in = sa(name);
      if (dns_ip6_qualify(&out, &fqdn, &in) == -1) return "-1 " + errno_text(errno);
      return str(fqdn) + " " + ip6_text(str(out));
    });
    // A name found through the search gets the domain that worked, a name with a dot stays as it
    // is, and "nothere", found in neither domain, comes back as given. For "sixalias" the full
    // name is the alias's own, not its target's.
    std::string expected = std::string(name) == "nothere" ? "nothere "
                           : std::string(name).find('.') == std::string::npos
                               ? std::string(name) + ".example.test "
                               : std::string(name) + " ";
    EXPECT_EQ(got, expected + (std::string(name) == "nothere"
                                   ? ""
                                   : "2001:db8:0:1::13 2001:db8::11 2001:db8::12"))
        << name;
  }
}

TEST_P(Records, Name6AgreesWithDig) {
  for (const char *ip : {"2001:db8::11", "2001:db8:0:1::13", "2001:db8::99"}) {
    std::string got = with_server([&] {
      char b[16];
      inet_pton(AF_INET6, ip, b);
      stralloc out = {};
      if (dns_name6(&out, b) == -1) return "-1 " + errno_text(errno);
      return str(out);
    });
    auto expected = dig({"-x", ip});
    // dns_name6 leaves out the final dot that dig writes. 2001:db8::99 has no name, and then both
    // sides are empty.
    EXPECT_EQ(got + (got.empty() ? "" : "."), expected.empty() ? "" : expected[0]) << ip;
  }
  EXPECT_EQ(dig({"-x", "2001:db8::11"}), std::vector<std::string>{"six.example.test."});
}

// Rejects TCP to port 53 for as long as it lives.
struct NoTcp {
  // The table must exist before the chain, and the chain before the rule. Family inet covers IPv4
  // and IPv6, so both test servers are cut off, and the reset makes a connection fail at once
  // instead of timing out.
  NoTcp() {
    for (const auto &rule :
         {"add table inet velmo_notcp",
          "add chain inet velmo_notcp input { type filter hook input priority 0; }",
          "add rule inet velmo_notcp input tcp dport 53 reject with tcp reset"}) {
      auto r = run({nft, rule});
      if (r.status != 0) throw std::runtime_error(nft + " " + rule + " failed: " + r.err);
    }
  }
  // Deleting the table takes its chain and rule along. The last lookup of the test below needs TCP
  // back.
  ~NoTcp() { run({nft, "delete table inet velmo_notcp"}); }
  std::string nft = velmo::test::system_program("nft");
};

std::string ip4_lookup(const std::string &name) {
  stralloc out = {}, in = sa(name);
  return lookup_result(dns_ip4(&out, &in), out);
}

TEST_P(Records, FortyAddressesOverUdpThanksToEdns) {
  auto join = [](const std::vector<std::string> &v) {
    std::string s;
    for (const auto &x : v) s += (s.empty() ? "" : " ") + x;
    return s;
  };
  // dig's answers are fetched over TCP, so this has to happen before NoTcp exists.
  std::string forty = join(dig({"+tcp", "forty.example.test"}));
  std::string hundred = join(dig({"+tcp", "hundred.example.test"}));
  EXPECT_EQ(std::count(hundred.begin(), hundred.end(), ' '), 99);
  {
    NoTcp no_tcp;
    // With its name compressed an A record takes 16 bytes. Forty make 640, too many for the 512
    // bytes of plain DNS over UDP but well within 1232; a hundred make 1600, which is too many for
    // both.
    EXPECT_EQ(with_server([] { return ip4_lookup("forty.example.test"); }), "0: " + forty);
    EXPECT_EQ(with_server([] { return ip4_lookup("hundred.example.test"); }),
              "-1 " + errno_text(error_again))
        << "more than 1232 bytes need TCP";
  }
  // The same lookup works as soon as TCP does, so the failure above came from the blocked port.
  EXPECT_EQ(with_server([] { return ip4_lookup("hundred.example.test"); }), "0: " + hundred);
}

INSTANTIATE_TEST_SUITE_P(Servers, Records, testing::ValuesIn(servers));

// The tool's commands for IPv6, MX and TXT, against the same server.
TEST(RecordsTool, Commands) {
  Dnsmasq server("127.0.0.1");
  auto tool = [](std::vector<std::string> args) {
    args.insert(args.begin(), velmo::test::program("velmo-dns"));
    velmo::test::RunOptions opts;
    opts.env = {"VORNEXIP=127.0.0.1"};
    return run(args, opts);
  };
  // For lines whose addresses or exchanges may come in varying order. It loses which preference
  // belongs to which name, so the mx check looks at the end of the line as well.
  auto sorted_words = [](const std::string &line) {
    std::vector<std::string> words = split(line, ' ');
    std::sort(words.begin(), words.end());
    std::string s;
    for (const auto &w : words) s += (s.empty() ? "" : " ") + w;
    return s;
  };

  // An address given as an argument is printed back without brackets and in lower case.
  auto ip6 = tool({"ip6", "six.example.test", "[2001:DB8::1]"});
  EXPECT_EQ(ip6.status, 0) << ip6.err;
  auto lines = split(ip6.out, '\n');
  ASSERT_EQ(lines.size(), 2u) << ip6.out;
  EXPECT_EQ(sorted_words(lines[0]), "2001:db8:0:1::13 2001:db8::11 2001:db8::12");
  EXPECT_EQ(lines[1], "2001:db8::1");

  auto mx = tool({"mx", "nullmx.example.test", "other.example.test", "mail.example.test"});
  EXPECT_EQ(mx.status, 0) << mx.err;
  lines = split(mx.out, '\n');
  ASSERT_EQ(lines.size(), 3u) << mx.out;
  EXPECT_EQ(lines[0], "0 .");
  EXPECT_EQ(lines[1], "5 low.example.test");
  // Three exchanges at 10 in some order, then the one at 30.
  EXPECT_EQ(lines[2].substr(lines[2].size() - 22), "30 backup.example.test") << lines[2];
  EXPECT_EQ(sorted_words(lines[2]),
            "10 10 10 30 backup.example.test mx1.example.test mx2.example.test mx3.example.test");

  for (const char *name : {"three.example.test", "nothere.example.test"}) {
    auto none = tool({"mx", name});
    EXPECT_EQ(none.status, 1) << name;
    EXPECT_EQ(none.out, "\n") << name;
    // The second letter tells the names apart: "three" exists without MX records, "nothere" does
    // not exist.
    EXPECT_NE(none.err.find(std::string(name[1] == 'h' ? "no MX records" : "no such name")),
              std::string::npos)
        << name << ": " << none.err;
  }

  auto bin = tool({"txt", "bin.example.test"});
  EXPECT_EQ(bin.status, 0) << bin.err;
  // The tool writes such bytes in octal, where dig uses decimal: \377 is 255, \134 the backslash
  // and \177 is 127.
  EXPECT_EQ(bin.out, "\\000\\377\\134\\177abc\n");
  auto text = tool({"txt", "txt.example.test"});
  EXPECT_EQ(text.status, 0) << text.err;
  lines = split(text.out, '\n');
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"part onepart two", "v=spf1 -all"}));

  // The second address is written without "::" and must lead to the same reverse name as its short
  // form.
  auto name = tool({"name", "2001:db8::11", "2001:db8:0:1:0:0:0:13"});
  EXPECT_EQ(name.status, 0) << name.err;
  EXPECT_EQ(name.out, "six.example.test\nsix.example.test\n");

  // An address with two "::" and a second name for txt, which takes one, are both usage errors:
  // status 100 and no output.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"name", "2001:db8::1::2"}, {"txt", "a.example", "b.example"}}) {
    auto bad = tool(args);
    EXPECT_EQ(bad.status, 100) << args[1];
    EXPECT_EQ(bad.out, "") << args[1];
  }
}

} // namespace
