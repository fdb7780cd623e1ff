// The resolver settings are read from the real /etc/resolv.conf, which each
// child process replaces for itself alone.

#include "dns/dns.h"
#include "dns/resolvconf_impl.h"

#include "dnstest.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace velmo::dnstest;

// Checks where the resolver settings come from: the four-byte server list, the search rules, and
// the list that holds both address families. For the first two, a case puts its Settings in place
// inside a child process, calls the library there and sends a string back, which the parent
// compares. The library remembers servers between calls, so cases must not share a process. The
// last test hands configuration text straight to the parser and needs neither child nor file.
struct Settings {
  std::optional<std::string> file; // none: no /etc/resolv.conf at all
  std::optional<std::string> env;  // value of the variable, or unset
};

// Call this only inside a child. Both sources are set or cleared each time, so a variable
// inherited from the parent's environment cannot decide a case.
void apply(const Settings &s, const char *variable) {
  resolv_conf(s.file ? &*s.file : nullptr);
  if (s.env)
    setenv(variable, s.env->c_str(), 1);
  else
    unsetenv(variable);
}

std::string servers(const char list[64]) {
  std::string all(list, 64);
  // The list has 16 slots of four bytes, and unused ones at the end are zero. Whole zero groups
  // are cut from the end: two servers leave 8 of the 64 bytes. Comparing four bytes at once keeps
  // an address such as 10.0.0.0.
  std::size_t used = 64;
  while (used >= 4 && all.compare(used - 4, 4, std::string(4, '\0')) == 0) used -= 4;
  return ip_list(all.substr(0, used), false);
}

// A failure comes back as "-1 " and the error's text, made in the child because errno does not
// cross to the parent.
std::string server_list(const Settings &s) {
  return in_child([&] {
    apply(s, "VORNEXIP");
    char list[64];
    if (dns_resolvconfip(list) == -1) return "-1 " + errno_text(errno);
    return servers(list);
  });
}

TEST(Resolvconfip, Sources) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i)
    twenty += (i > 1 ? "." : "") + std::string("10.0.0.") + std::to_string(i);
  // Sixteen addresses of four bytes fill the 64-byte list; the other four of the twenty are
  // dropped without an error.
  std::string first16;
  for (int i = 1; i <= 16; ++i)
    first16 += (i > 1 ? " " : "") + std::string("10.0.0.") + std::to_string(i);
  const std::string file = "nameserver 10.9.9.9\n";
  struct Case {
    Settings settings;
    std::string expected;
  } cases[] = {
      {{file, "10.0.0.1"}, "10.0.0.1"},
      {{file, "10.0.0.1.10.0.0.2"}, "10.0.0.1 10.0.0.2"},
      {{file, "..10.0.0.1..10.0.0.2"}, "10.0.0.1 10.0.0.2"},
      {{file, "10.0.0.1 10.0.0.2"}, "10.0.0.1"},
      {{file, "10.0.0.1,10.0.0.2"}, "10.0.0.1"},
      {{file, twenty}, first16},
      {{file, ""}, "10.9.9.9"},
      {{file, "resolver"}, "10.9.9.9"},
      {{file, std::nullopt}, "10.9.9.9"},
      {{std::nullopt, std::nullopt}, "127.0.0.1"},
      {{std::nullopt, "junk"}, "127.0.0.1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(server_list(c.settings), c.expected)
        << (c.settings.env ? *c.settings.env : "(unset)");
}

// The keyword counts only in lower case, at the start of a line and followed by a space or tab. A
// line whose address is not IPv4 is passed over and later lines still count.
TEST(Resolvconfip, FileLines) {
  std::string seventeen;
  for (int i = 1; i <= 17; ++i) seventeen += "nameserver 10.0.1." + std::to_string(i) + "\n";
  struct Case {
    std::string file, expected;
  } cases[] = {
      {"nameserver \t\t10.1.2.3 # the office\n", "10.1.2.3"},
      {"nameserver\t10.1.2.3\n", "10.1.2.3"},
      {" nameserver 10.1.2.3\nNAMESERVER 10.1.2.4\nnameserver10.1.2.5\n", "127.0.0.1"},
      {"search example\nnameserver 10.1.2.3\nnameserver 10.1.2.4", "10.1.2.3 10.1.2.4"},
      {"nameserver 10.1.2\nnameserver bad\nnameserver 10.1.2.6\n", "10.1.2.6"},
      {"nameserver ::1\nnameserver 10.1.2.7", "10.1.2.7"},
      {"", "127.0.0.1"},
      {seventeen,
       "10.0.1.1 10.0.1.2 10.0.1.3 10.0.1.4 10.0.1.5 10.0.1.6 10.0.1.7 10.0.1.8 10.0.1.9 10.0.1.10 "
       "10.0.1.11 10.0.1.12 10.0.1.13 10.0.1.14 10.0.1.15 10.0.1.16"},
  };
  for (const auto &c : cases) EXPECT_EQ(server_list({c.file, std::nullopt}), c.expected) << c.file;
}

TEST(Resolvconfip, UnreadableFileFails) {
  std::string r = in_child([] {
    resolv_conf_unreadable();
    unsetenv("VORNEXIP");
    // The text is a marker: a failing call must leave the caller's list as it was.
    char list[64] = "untouched";
    int rc = dns_resolvconfip(list);
    return std::to_string(rc) + " " + errno_text(errno) + " " + list;
  });
  EXPECT_EQ(r, "-1 " + errno_text(EISDIR) + " untouched");
}

TEST(Resolvconfip, CachedForTenThousandCalls) {
  std::string r = in_child([] {
    std::string file = "nameserver 10.0.0.1\n";
    resolv_conf(&file);
    unsetenv("VORNEXIP");
    char list[64];
    std::string out;
    dns_resolvconfip(list);
    out += servers(list);
    // The mounted file is changed in place; the cache does not notice.
    velmo::test::write_file("/etc/resolv.conf", "nameserver 10.0.0.2\n");
    setenv("VORNEXIP", "10.0.0.3", 1);
    // The call above was number 1, so i = 0 is call 2 and i = 9998 is call 10000, the last one
    // served from the cache.
    for (int i = 0; i < 9999; ++i) {
      dns_resolvconfip(list);
      if (servers(list) != "10.0.0.1") return out + " changed at call " + std::to_string(i + 2);
    }
    dns_resolvconfip(list);
    return out + " then " + servers(list);
  });
  EXPECT_EQ(r, "10.0.0.1 then 10.0.0.3");
}

std::string rewrite_rules(const Settings &s) {
  return in_child([&] {
    apply(s, "LOCALDOMAIN");
    stralloc rules = {};
    if (dns_resolvconfrewrite(&rules) == -1) return "-1 " + errno_text(errno);
    std::string r = str(rules);
    // A zero byte ends a rule; shown as '|', it is visible in the expected text.
    for (auto &c : r)
      if (!c) c = '|';
    return r;
  });
}

// The last search or domain line replaces earlier ones. LOCALDOMAIN beats the file even when
// empty, which gives no rule at all, unlike an empty VORNEXIP. A domain containing '+' is left
// out, as that character separates the domains within a rule.
TEST(Resolvconfrewrite, SearchDomainsBecomeOneRule) {
  struct Case {
    Settings settings;
    std::string expected;
  } cases[] = {
      {{"search a.example b.example\n", std::nullopt}, "?:+.a.example+.b.example+|"},
      {{"domain a.example\n", std::nullopt}, "?:+.a.example+|"},
      {{"search a.example\ndomain b.example\nsearch\tc.example \t d.example", std::nullopt},
       "?:+.c.example+.d.example+|"},
      {{"search a.example\ndomain b.example\n", std::nullopt}, "?:+.b.example+|"},
      {{" search a.example\nSEARCH b.example\nsearching c.example\n", std::nullopt}, ""},
      {{"search x+y.example ok.example\n", std::nullopt}, "?:+.ok.example+|"},
      {{"nameserver 10.0.0.1\n", std::nullopt}, ""},
      {{std::nullopt, std::nullopt}, ""},
      {{"search a.example\n", "env.example  other.example"}, "?:+.env.example+.other.example+|"},
      {{"search a.example\n", ""}, ""},
      {{std::nullopt, "env.example"}, "?:+.env.example+|"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(rewrite_rules(c.settings), c.expected)
        << (c.settings.file ? *c.settings.file : "(no file)");
}

// A missing file merely gives no rules, while one that cannot be read is an error.
TEST(Resolvconfrewrite, UnreadableFileFails) {
  std::string r = in_child([] {
    resolv_conf_unreadable();
    unsetenv("LOCALDOMAIN");
    stralloc rules = {};
    int rc = dns_resolvconfrewrite(&rules);
    return std::to_string(rc) + " " + errno_text(errno);
  });
  EXPECT_EQ(r, "-1 " + errno_text(EISDIR));
}

} // namespace

namespace {

// The servers the transport asks, IPv4 ones as IPv4-mapped addresses.
std::string all_servers(std::string text) {
  // Room for 16 addresses of 16 bytes.
  char list[256];
  unsigned int n =
      velmo::dns::all_servers_from_conf(text.data(), static_cast<unsigned int>(text.size()), list);
  std::string out;
  // The parser returns a count of addresses, not bytes, so address i starts at byte 16 * i.
  for (unsigned int i = 0; i < n; ++i) {
    char buf[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, list + 16 * i, buf, sizeof buf);
    out += (i ? " " : "") + std::string(buf);
  }
  return out;
}

TEST(AllServers, BothFamiliesInTheOrderOfTheFile) {
  // Odd numbers are IPv6 and even ones IPv4, so the limit of 16 is seen to span both families:
  // 2001:db8::17 is dropped.
  std::string seventeen;
  for (int i = 1; i <= 17; ++i)
    seventeen +=
        "nameserver " + std::string(i % 2 ? "2001:db8::" : "10.0.0.") + std::to_string(i) + "\n";
  struct Case {
    std::string file, expected;
  } cases[] = {
      {"nameserver ::1\nnameserver 10.1.2.7\n", "::1 ::ffff:10.1.2.7"},
      {"nameserver 10.1.2.7\nnameserver\t2001:DB8::53 # office\n", "::ffff:10.1.2.7 2001:db8::53"},
      {"nameserver fe80::1%lo\nnameserver ::ffff:10.0.0.1\nnameserver ::1x\n", "::ffff:10.0.0.1"},
      {seventeen, "2001:db8::1 ::ffff:10.0.0.2 2001:db8::3 ::ffff:10.0.0.4 2001:db8::5 "
                  "::ffff:10.0.0.6 2001:db8::7 ::ffff:10.0.0.8 2001:db8::9 ::ffff:10.0.0.10 "
                  "2001:db8::11 ::ffff:10.0.0.12 2001:db8::13 ::ffff:10.0.0.14 2001:db8::15 "
                  "::ffff:10.0.0.16"},
  };
  for (const auto &c : cases) EXPECT_EQ(all_servers(c.file + "\n"), c.expected) << c.file;
}

} // namespace
