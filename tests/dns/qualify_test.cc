#include "dns/dns.h"

#include "dnstest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace velmo::dnstest;

// Names made of digits and dots are literal addresses, so these cases need
// no server: "1.2.3" has no address, "1.2.3.4" has one. Other names are
// asked of a server that is not there: -1.
std::string qualify(const std::string &name, const std::string &rules) {
  return in_child([&] {
    setenv("VORNEXIP", "127.0.0.1", 1); // a stray query stays on this host
    stralloc out = {}, fqdn = {}, in = sa(name), r = sa(rules);
    int rc = dns_ip4_qualify_rules(&out, &fqdn, &in, &r);
    return str(fqdn) + " => " + (rc == -1 ? "-1" : ip_list(str(out)));
  });
}

const std::string Z(1, '\0');

TEST(QualifyRules, Rewrites) {
  struct Case {
    std::string name, rules, expected;
  } cases[] = {
      {"1.2.3.4", "", "1.2.3.4 => 1.2.3.4"},
      {"gw", "=gw:10.0.0.1" + Z, "10.0.0.1 => 10.0.0.1"},
      {"gwx", "=gw:10.0.0.1" + Z, "gwx => -1"},
      {"GW", "=gw:10.0.0.1" + Z, "10.0.0.1 => 10.0.0.1"},
      {"10.local", "*.LOCAL:.0.0.2" + Z, "10.0.0.2 => 10.0.0.2"},
      {"10", "?:.0.0.3" + Z, "10.0.0.3 => 10.0.0.3"},
      {"10.1", "?:.0.3" + Z, "10.1 => "},
      {"[10]", "?:.0.0.3" + Z, "[10] => "},
      {"::1", "?:.example" + Z, "::1 => -1"}, // an IPv6 address is no label
      {"x.old", "-.old:10.0.0.4" + Z, "10.0.0.4 => 10.0.0.4"},
      {"a", "*toolong:x" + Z, "a => -1"},
      {"10", "*0.0.0.5" + Z, "10 => "}, // no ":": ignored
      {"10", "!:.0.0.5" + Z, "10 => "}, // unknown operator: ignored
      {"10", "?:.0.0.6", "10 => "},     // no final zero byte: ignored
      {"a", "=a:b" + Z + "=b:10.0.0.7" + Z, "10.0.0.7 => 10.0.0.7"},
      {"a", "*a:b:c" + Z, "b:c => -1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(qualify(c.name, c.rules), c.expected) << c.name << " with " << c.rules;
}

TEST(QualifyRules, Alternatives) {
  struct Case {
    std::string name, rules, expected;
  } cases[] = {
      {"1.2+.3+.3.4", "", "1.2.3.4 => 1.2.3.4"},
      {"1.2+.3.9+.3.4", "", "1.2.3.9 => 1.2.3.9"},
      {"1.2+.3+.5", "", "1.2.5 => "},
      {"10.0.0+.x+", "", "10.0.0.x => -1"},
      {"1.2.3.4++", "", "1.2.3.4 => 1.2.3.4"},
      {"7", "?:+.1+.0.0.1+" + Z, "7.0.0.1 => 7.0.0.1"},
  };
  for (const auto &c : cases) EXPECT_EQ(qualify(c.name, c.rules), c.expected) << c.name;
}

} // namespace
