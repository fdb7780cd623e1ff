// Authenticated answers: the trust rule against a server of our own that
// sets the AD bit whatever it is asked, and unbound validating a zone
// signed at test time, beside one that is not signed.

#include "dns/dns.h"
#include "error/error.h"

#include "dnstest.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmo::dnstest;

const std::string fake_address = "127.0.0.53", unbound_address = "127.0.0.2";

bool asks_ad(const Query &q) { return q.packet.size() > 3 && (q.packet[3] & 0x20); }

// NOERROR, nothing found, with or without the AD bit.
std::string empty_answer(const Query &q, bool ad) {
  return reply(q.packet, {}, ad ? 0x81a0 : 0x8180);
}

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// One lookup of the given kind, in the current process: "r data a", where
// data is what it found in a short form and a what dns_authenticated says.
// in_place: the name is given in the stralloc that receives the result.
std::string ask(const std::string &kind, const std::string &name, bool in_place = false) {
  stralloc out = in_place ? sa(name) : stralloc{}, fqdn = {}, given = sa(name);
  stralloc &in = in_place ? out : given;
  char ip[16] = {};
  int r;
  if (kind == "A")
    r = dns_ip4(&out, &in);
  else if (kind == "AAAA")
    r = dns_ip6(&out, &in);
  else if (kind == "PTR")
    r = dns_name4(&out, ip);
  else if (kind == "PTR6")
    r = dns_name6(&out, ip);
  else if (kind == "MX")
    r = dns_mx(&out, &in);
  else if (kind == "TXT")
    r = dns_txt(&out, &in);
  else if (kind == "TLSA")
    r = dns_tlsa(&out, &in);
  else if (kind == "A qualified")
    r = dns_ip4_qualify(&out, &fqdn, &in);
  else if (kind == "AAAA qualified")
    r = dns_ip6_qualify(&out, &fqdn, &in);
  else
    throw std::runtime_error("no such kind: " + kind);
  int authenticated = dns_authenticated();
  std::string data = str(out);
  if (r == -1) {
    data = errno_text(errno);
  } else if (kind == "A" || kind == "A qualified") {
    data = ip_list(data);
  } else if (kind == "AAAA" && data.size() == 16) {
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, data.data(), text, sizeof text);
    data = text;
  } else if (kind == "MX" && data.size() > 3) {
    data =
        std::to_string(static_cast<unsigned char>(data[1])) + " " + data.substr(2, data.size() - 3);
  } else if (kind == "TLSA" && data.size() >= 5) {
    data = std::to_string(data[0]) + " " + std::to_string(data[1]) + " " + std::to_string(data[2]) +
           " " + hex(data.substr(5));
  }
  return std::to_string(r) + " " + data + " " + std::to_string(authenticated);
}

// In a child whose resolv.conf names the server and holds options, with
// RES_OPTIONS set to res_options or unset (null): ask(kind, name) for each
// pair, the results joined by ", ".
std::string with_settings(const std::string &address, const std::string &options,
                          const char *res_options,
                          const std::vector<std::pair<std::string, std::string>> &lookups) {
  std::string conf = "nameserver " + address + "\n" + options;
  return in_child([&] {
    resolv_conf(&conf);
    unsetenv("VORNEXIP");
    unsetenv("LOCALDOMAIN");
    if (res_options)
      setenv("RES_OPTIONS", res_options, 1);
    else
      unsetenv("RES_OPTIONS");
    std::string s;
    for (const auto &[kind, name] : lookups) s += (s.empty() ? "" : ", ") + ask(kind, name);
    return s;
  });
}

TEST(Trust, OnlyTheTrustAdOptionTrustsTheServer) {
  FakeServer server(fake_address,
                    [](const Query &q) { return std::vector<Datagram>{{empty_answer(q, true)}}; });
  struct Case {
    const char *what;
    std::string options;     // resolv.conf lines after the nameserver line
    const char *res_options; // null: unset
    bool trusted;
  } cases[] = {
      {"no option", "", nullptr, false},
      {"options trust-ad", "options trust-ad\n", nullptr, true},
      {"among other options", "options rotate trust-ad timeout:2\n", nullptr, true},
      {"after a tab, last line without a line feed", "options\ttrust-ad", nullptr, true},
      {"on the second options line", "options rotate\noptions ndots:2 trust-ad\n", nullptr, true},
      {"a longer word", "options trust-adx\n", nullptr, false},
      {"a shorter word", "options trust-a edns0\n", nullptr, false},
      {"not an options line", "#options trust-ad\noption trust-ad\nsearch trust-ad\n", nullptr,
       false},
      {"RES_OPTIONS", "", "trust-ad", true},
      {"RES_OPTIONS among other words", "options rotate\n", "ndots:2 trust-ad rotate", true},
      {"RES_OPTIONS with a longer word", "", "trust-ad2", false},
      {"RES_OPTIONS empty", "", "", false},
  };
  for (const auto &c : cases) {
    std::size_t before = server.queries().size();
    EXPECT_EQ(with_settings(fake_address, c.options, c.res_options, {{"A", "host.example"}}),
              std::string("0  ") + (c.trusted ? "1" : "0"))
        << c.what;
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), before + 1) << c.what;
    EXPECT_EQ(asks_ad(qs.back()), c.trusted) << c.what << ": the AD bit of the query";
  }

  // Servers from the environment and a resolv.conf that cannot be read:
  // the lookups go on, trusting only what RES_OPTIONS says.
  EXPECT_EQ(in_child([] {
              resolv_conf_unreadable();
              setenv("VORNEXIP", fake_address.c_str(), 1);
              unsetenv("RES_OPTIONS");
              std::string s = ask("A", "host.example") + ", ";
              setenv("RES_OPTIONS", "trust-ad", 1);
              return s + ask("A", "host.example");
            }),
            "0  0, 0  1");

  // A changed resolv.conf: the setting is taken from the same reading as
  // the server list, whichever caller used up the list's cache.
  EXPECT_EQ(in_child([] {
              for (const char *v : {"VORNEXIP", "RES_OPTIONS", "LOCALDOMAIN"}) unsetenv(v);
              std::string s;
              for (const char *options : {"options trust-ad\n", "", "options trust-ad\n"}) {
                std::string conf = "nameserver " + fake_address + "\n" + options;
                if (s.empty())
                  resolv_conf(&conf);
                else
                  velmo::test::write_file("/etc/resolv.conf", conf);
                char list[64];
                for (int i = 0; i < 10000; ++i)
                  if (dns_resolvconfip(list) == -1) return std::string("dns_resolvconfip");
                s += (s.empty() ? "" : ", ") + ask("A", "host.example");
              }
              return s;
            }),
            "0  1, 0  0, 0  1");
}

// Every lookup says whether the reply it used carried the AD bit from a
// trusted server: the server sets it on every other reply.
TEST(Trust, EveryLookupSetsIt) {
  const char *kinds[] = {"A",   "AAAA", "PTR",         "PTR6",          "MX",
                         "TXT", "TLSA", "A qualified", "AAAA qualified"};
  for (bool trusted : {true, false}) {
    int n = 0;
    FakeServer server(fake_address, [&](const Query &q) {
      return std::vector<Datagram>{{empty_answer(q, ++n % 2 == 1)}};
    });
    for (const char *kind : kinds) {
      std::string r = with_settings(fake_address, trusted ? "options trust-ad\n" : "", nullptr,
                                    {{kind, "host.example"}, {kind, "host.example"}});
      std::string code = std::string(kind) == "MX" ? "1" : "0"; // no MX record
      EXPECT_EQ(r, code + "  " + (trusted ? "1" : "0") + ", " + code + "  0")
          << kind << (trusted ? " with trust-ad" : " without trust-ad");
    }
    // The handler counts in the server's process; the queries say as much here.
    EXPECT_EQ(server.queries().size(), 2 * std::size(kinds));
  }
}

// After an authenticated lookup, one that fails or asks nothing says 0.
TEST(Trust, FailuresAndLiteralsAreNotAuthenticated) {
  // An authenticated answer to A queries; SERVFAIL, with the AD bit, to
  // any other type and to fail.example; an answer cut inside its record's
  // fixed part, where every reader fails, to cut.example.
  FakeServer server(fake_address, [](const Query &q) {
    // The name as asked, whatever the letter case it went out in.
    std::string name = q.packet.substr(12, 6);
    for (auto &c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    std::size_t end = q.packet.find('\0', 12);
    bool a = end != std::string::npos && q.packet.substr(end + 1, 2) == u16(1);
    std::string ok = reply(q.packet, {a_record(std::string("\xc0\x0c", 2), "192.0.2.1")}, 0x81a0);
    if (name == "\3cut\7e") return std::vector<Datagram>{{ok.substr(0, ok.size() - 8)}};
    if (name == "\4fail\7" || !a) return std::vector<Datagram>{{reply(q.packet, {}, 0x81a2)}};
    return std::vector<Datagram>{{ok}};
  });
  const std::string proto = "-1 " + errno_text(error_proto) + " 0",
                    again = "-1 " + errno_text(error_again) + " 0";
  struct Step {
    const char *kind, *name;
    std::string result;
  } steps[] = {
      {"A", "cut.example", proto},
      {"TLSA", "cut.example", proto},
      {"A", "fail.example", again},
      {"AAAA", "host.example", again},
      {"PTR", "", again},
      {"PTR6", "", again},
      {"MX", "host.example", again},
      {"TXT", "host.example", again},
      {"TLSA", "host.example", again},
      {"A qualified", "fail.example", again},
      {"AAAA qualified", "host.example", again},
      {"A", "[192.0.2.7]", "0 192.0.2.7 0"},
      {"AAAA", "2001:db8::7", "0 2001:db8::7 0"},
      {"A qualified", "1.2.3.4", "0 1.2.3.4 0"},
  };
  // Each after an authenticated lookup.
  std::vector<std::pair<std::string, std::string>> lookups;
  std::string expected;
  for (const auto &s : steps) {
    lookups.emplace_back("A", "host.example");
    lookups.emplace_back(s.kind, s.name);
    expected += (expected.empty() ? "" : ", ") + std::string("0 192.0.2.1 1, ") + s.result;
  }
  EXPECT_EQ(with_settings(fake_address, "options trust-ad\n", nullptr, lookups), expected);

  // Qualification that fails on its settings, before it asks anything;
  // the server list and the trust setting are still cached.
  std::string conf = "nameserver " + fake_address + "\noptions trust-ad\n";
  std::string unreadable = "-1 " + errno_text(EISDIR) + " 0";
  EXPECT_EQ(in_child([&] {
              resolv_conf(&conf);
              for (const char *v : {"VORNEXIP", "RES_OPTIONS", "LOCALDOMAIN"}) unsetenv(v);
              std::string s = ask("A", "host.example") + ", ";
              resolv_conf_unreadable();
              s += ask("A qualified", "host") + ", ";
              s += ask("A", "host.example") + ", ";
              return s + ask("AAAA qualified", "host");
            }),
            "0 192.0.2.1 1, " + unreadable + ", 0 192.0.2.1 1, " + unreadable);
}

// unbound validating sig.test, signed here, and not plain.test.
class Validating : public testing::Test {
protected:
  static void SetUpTestSuite() {
    const std::string digest = "ab" + std::string(62, '0'), other = "cd" + std::string(62, '1');
    server = std::make_unique<Unbound>(
        unbound_address,
        std::vector<Zone>{
            {"sig.test",
             "host IN A 192.0.2.1\nhost IN AAAA 2001:db8::1\n@ IN MX 10 mx.sig.test.\n"
             "@ IN TXT \"v=spf1 -all\"\n"
             "mx IN A 192.0.2.25\n_25._tcp.mx IN TLSA 3 1 1 " +
                 digest +
                 "\n"
                 "alias IN CNAME host.plain.test.\n"
                 "_25._tcp.alias IN CNAME _25._tcp.mx.plain.test.\n"
                 "tampered IN A 192.0.2.66\n_25._tcp.tampered IN TLSA 3 1 1 " +
                 digest + "\n",
             true,
             {{"tampered.sig.test.\t300\tIN\tA\t192.0.2.66",
               "tampered.sig.test.\t300\tIN\tA\t192.0.2.99"},
              {"_25._tcp.tampered.sig.test.\t300\tIN\tTLSA\t3 1 1 ab",
               "_25._tcp.tampered.sig.test.\t300\tIN\tTLSA\t3 1 1 ac"}}},
            {"plain.test",
             "host IN A 192.0.2.2\nhost IN AAAA 2001:db8::2\n@ IN MX 10 mx.plain.test.\n"
             "mx IN A 192.0.2.26\n_25._tcp.mx IN TLSA 3 1 1 " +
                 other + "\n"}});
  }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<Unbound> server;
};

std::unique_ptr<Unbound> Validating::server;

TEST_F(Validating, SignedAnswersAreAuthenticatedUnderTrustOnly) {
  const std::string again = errno_text(error_again);
  struct Case {
    const char *kind, *name;
    std::string found; // "r data"
    bool signed_answer;
  } cases[] = {
      {"A", "host.sig.test", "0 192.0.2.1", true},
      {"AAAA", "host.sig.test", "0 2001:db8::1", true},
      {"MX", "sig.test", "0 10 mx.sig.test", true},
      {"TLSA", "_25._tcp.mx.sig.test", "0 3 1 1 ab" + std::string(62, '0'), true},
      {"A", "nothere.sig.test", "0 ", true}, // a signed denial
      {"A", "host.plain.test", "0 192.0.2.2", false},
      {"AAAA", "host.plain.test", "0 2001:db8::2", false},
      {"MX", "plain.test", "0 10 mx.plain.test", false},
      {"TLSA", "_25._tcp.mx.plain.test", "0 3 1 1 cd" + std::string(62, '1'), false},
      {"A", "alias.sig.test", "0 192.0.2.2", false},
      {"TLSA", "_25._tcp.alias.sig.test", "0 3 1 1 cd" + std::string(62, '1'), false},
      {"A", "tampered.sig.test", "-1 " + again, false},
      {"TLSA", "_25._tcp.tampered.sig.test", "-1 " + again, false},
  };
  for (bool trusted : {true, false}) {
    for (const auto &c : cases) {
      std::string r = with_settings(unbound_address, trusted ? "options trust-ad\n" : "", nullptr,
                                    {{c.kind, c.name}});
      EXPECT_EQ(r, c.found + " " + (trusted && c.signed_answer ? "1" : "0"))
          << c.kind << " " << c.name << (trusted ? " with trust-ad" : " without trust-ad");
    }
  }
}

// The name may be given in the stralloc that receives the result.
TEST_F(Validating, TheResultMayReplaceTheName) {
  struct Case {
    const char *kind, *name;
    std::string result;
  } cases[] = {
      {"TLSA", "_25._tcp.mx.sig.test", "0 3 1 1 ab" + std::string(62, '0') + " 1"},
      {"MX", "sig.test", "0 10 mx.sig.test 1"},
      {"TXT", "sig.test", "0 " + std::string("\0\13", 2) + "v=spf1 -all 1"},
  };
  for (const auto &c : cases) {
    std::string conf = "nameserver " + unbound_address + "\noptions trust-ad\n";
    EXPECT_EQ(in_child([&] {
                resolv_conf(&conf);
                for (const char *v : {"VORNEXIP", "RES_OPTIONS", "LOCALDOMAIN"}) unsetenv(v);
                return ask(c.kind, c.name, true);
              }),
              c.result)
        << c.kind;
  }
}

// velmo-dns: TLSA records, and -a before or after the command.
TEST_F(Validating, ToolShowsTlsaRecordsAndWhetherEachAnswerWasAuthenticated) {
  const std::string sig = "3 1 1 ab" + std::string(62, '0'),
                    plain = "3 1 1 cd" + std::string(62, '1');
  struct Case {
    bool trusted;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {false,
       {"tlsa", "_25._tcp.mx.sig.test", "_25._tcp.mx.plain.test"},
       0,
       sig + "\n" + plain + "\n"},
      {true, {"tlsa", "_25._tcp.nothere.sig.test", "_25._tcp.mx.sig.test"}, 1, "\n" + sig + "\n"},
      {true,
       {"-a", "tlsa", "_25._tcp.mx.sig.test", "_25._tcp.mx.plain.test",
        "_25._tcp.nothere.sig.test"},
       1,
       "authenticated " + sig + "\nunauthenticated " + plain + "\nauthenticated \n"},
      {false, {"-a", "tlsa", "_25._tcp.mx.sig.test"}, 0, "unauthenticated " + sig + "\n"},
      {true,
       {"ip", "-a", "host.sig.test", "alias.sig.test", "192.0.2.9"},
       0,
       "authenticated 192.0.2.1\nunauthenticated 192.0.2.2\nunauthenticated 192.0.2.9\n"},
      {true, {"-a", "mx", "sig.test"}, 0, "authenticated 10 mx.sig.test\n"},
      {true, {"-a", "txt", "host.sig.test"}, 1, "authenticated \n"},
      {true, {"-a", "ip", "tampered.sig.test"}, 111, "unauthenticated \n"},
  };
  for (const auto &c : cases) {
    std::string conf =
        "nameserver " + unbound_address + "\n" + (c.trusted ? "options trust-ad\n" : "");
    std::string got = in_child([&] {
      resolv_conf(&conf);
      for (const char *v : {"VORNEXIP", "RES_OPTIONS", "LOCALDOMAIN"}) unsetenv(v);
      std::vector<std::string> argv = {velmo::test::program("velmo-dns")};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      auto r = velmo::test::run(argv);
      return std::to_string(r.status) + ":" + r.out;
    });
    std::string what;
    for (const auto &a : c.args) what += " " + a;
    EXPECT_EQ(got, std::to_string(c.status) + ":" + c.out) << what;
  }
}

} // namespace
