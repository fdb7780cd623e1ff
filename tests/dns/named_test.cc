// The transport's cookies and letter case against named, which keeps the
// case of a question and answers with server cookies.

#include "dns/dns.h"

#include "dnstest.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using namespace velmo::dnstest;

const std::string address = "127.0.0.63";

// The letters of a logged query's flags: "+E(0)K" and the like.
std::string flags_of(const std::string &line) {
  std::size_t plus = line.find(" +");
  if (plus == std::string::npos) plus = line.find(" -");
  if (plus == std::string::npos) return "";
  return line.substr(plus + 1, line.find(' ', plus + 1) - plus - 1);
}

// An address lookup and an MX lookup, twice each, in one process: the first
// query of a process offers the client cookie alone (K in the log); every
// later one returns named's cookie, which named finds valid (V). With
// require-server-cookie named answers the first with BADCOOKIE, and the
// query goes again at once with the cookie it just got. No query needs TCP
// (T): named keeps the letter case it is sent.
TEST(Named, CookiesAreStoredAndReturned) {
  struct Case {
    bool required;
    std::size_t queries;
  } cases[] = {{false, 4}, {true, 5}};
  for (const auto &c : cases) {
    Named named(address, c.required);
    std::string r = in_child([] {
      setenv("VORNEXIP", address.c_str(), 1);
      unsetenv("VORNEXDNSOFF");
      std::string s;
      for (int i = 0; i < 2; ++i) {
        stralloc out = {}, host = sa("host.cookie.test"), mail = sa("mail.cookie.test");
        s += lookup_result(dns_ip4(&out, &host), out) + " / ";
        int rc = dns_mx(&out, &mail);
        s += std::to_string(rc) + ":" + (rc < 0 ? "" : std::string(out.data + 2)) + " / ";
      }
      return s;
    });
    EXPECT_EQ(r, "0: 192.0.2.31 / 0:mx.cookie.test / 0: 192.0.2.31 / 0:mx.cookie.test / ")
        << c.required;
    auto qs = named.queries();
    ASSERT_EQ(qs.size(), c.queries) << c.required;
    std::string mixed;
    for (std::size_t i = 0; i < qs.size(); ++i) {
      std::string f = flags_of(qs[i]);
      EXPECT_EQ(f, i == 0 ? "+E(0)K" : "+E(0)V") << c.required << " " << qs[i];
      if (qs[i].find("cookie.test IN") == std::string::npos) mixed += qs[i];
    }
    EXPECT_FALSE(mixed.empty()) << "the questions go in mixed case";
  }
}

} // namespace
