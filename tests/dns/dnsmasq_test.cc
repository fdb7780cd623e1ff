// Lookups through a real server, dnsmasq, compared with what dig says.

#include "dns/dns.h"
#include "error/error.h"

#include "dnstest.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace velmo::dnstest;
using velmo::test::program;
using velmo::test::run;

class WithDnsmasq : public testing::Test {
protected:
  static void SetUpTestSuite() { server = std::make_unique<Dnsmasq>(); }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<Dnsmasq> server;

  // dig's answer lines, sorted and joined by spaces.
  static std::string dig(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {velmo::test::system_program("dig"), "+short", "+time=2",
                                     "+tries=1", "@127.0.0.53"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv);
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto &l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
  }

  static std::string ip4(const std::string &name) {
    return in_child([&] {
      setenv("VORNEXIP", "127.0.0.53", 1);
      stralloc out = {}, in = sa(name);
      int r = dns_ip4(&out, &in);
      return lookup_result(r, out);
    });
  }

  static std::string name4(const std::string &ip) {
    return in_child([&] {
      setenv("VORNEXIP", "127.0.0.53", 1);
      // The address as four bytes in network order, the form dns_name4 takes.
      char b[4];
      inet_pton(AF_INET, ip.c_str(), b);
      stralloc out = {};
      int r = dns_name4(&out, b);
      if (r == -1) return "-1 " + errno_text(errno);
      return "0: " + str(out);
    });
  }
};

std::unique_ptr<Dnsmasq> WithDnsmasq::server;

TEST_F(WithDnsmasq, ThreeAddressesInVaryingOrder) {
  std::string orders = in_child([] {
    setenv("VORNEXIP", "127.0.0.53", 1);
    stralloc out = {}, in = sa("three.example.test");
    std::set<std::string> seen;
    // If the 6 orders of three addresses are equally likely, 30 lookups that all agree are next to
    // impossible. The check below asks for just two different orders.
    for (int i = 0; i < 30; ++i) {
      if (dns_ip4(&out, &in) == -1) return "-1 " + errno_text(errno);
      // ip_list gives the same text for any order, so this checks which addresses came back. The
      // set below keeps the raw bytes, where the order counts.
      if (ip_list(str(out)) != "192.0.2.11 192.0.2.12 192.0.2.13")
        return "wrong set: " + ip_list(str(out));
      seen.insert(str(out));
    }
    return std::to_string(seen.size());
  });
  // The child returns a number or a message. Stopping at a message shows its text and keeps it
  // from stoi, which would throw.
  ASSERT_EQ(orders.find_first_not_of("0123456789"), std::string::npos) << orders;
  EXPECT_GT(std::stoi(orders), 1);
  EXPECT_EQ(dig({"three.example.test"}), "192.0.2.11 192.0.2.12 192.0.2.13");
}

TEST_F(WithDnsmasq, AddressLookupsAgreeWithDig) {
  for (const char *name : {"three.example.test", "THREE.Example.Test", "target.example.test"})
    EXPECT_EQ(ip4(name), "0: " + dig({name})) << name;
  // dig shows the alias first; the addresses are the target's.
  EXPECT_EQ(dig({"alias.example.test"}), "192.0.2.20 target.example.test.");
  EXPECT_EQ(ip4("alias.example.test"), "0: 192.0.2.20");
  // A name that does not exist is no error for dns_ip4: it returns 0 and no addresses.
  EXPECT_EQ(ip4("nothere.example.test"), "0: ");
  EXPECT_EQ(dig({"nothere.example.test"}), "");
  // With +short a missing name and a failed query can look alike. The full output shows that the
  // server did answer and that the answer was NXDOMAIN.
  EXPECT_NE(run({velmo::test::system_program("dig"), "@127.0.0.53", "nothere.example.test"})
                .out.find("status: NXDOMAIN"),
            std::string::npos);
}

TEST_F(WithDnsmasq, TruncatedAnswerIsAskedAgainOverTcp) {
  // Over UDP without EDNS the answer does not fit and comes back truncated.
  auto udp = run({velmo::test::system_program("dig"), "+noedns", "+ignore", "@127.0.0.53",
                  "forty.example.test"});
  // +noedns keeps the limit at 512 bytes, which forty records of 16 bytes exceed, and +ignore
  // stops dig from asking again over TCP by itself. The tc flag shows that the lookup below really
  // meets a truncated answer.
  EXPECT_NE(udp.out.find(" tc"), std::string::npos) << udp.out;
  std::string all = dig({"+tcp", "forty.example.test"});
  // Forty addresses have 39 blanks between them. A shorter list from dig would make the comparison
  // below prove less.
  EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 39);
  EXPECT_EQ(ip4("forty.example.test"), "0: " + all);
}

TEST_F(WithDnsmasq, ReverseLookups) {
  EXPECT_EQ(name4("192.0.2.1"), "0: host.example.test");
  EXPECT_EQ(dig({"-x", "192.0.2.3"}), "Mail.Example.Test.");
  // dns_name4 gives the name in lower case and without the final dot; dig shows the record's own
  // spelling.
  EXPECT_EQ(name4("192.0.2.3"), "0: mail.example.test");
  // An address without a name gives 0 and an empty result, as a missing name does in ip4().
  EXPECT_EQ(name4("192.0.2.99"), "0: ");
}

TEST_F(WithDnsmasq, QualifiesWithTheSearchDomains) {
  // Runs the lookup with one resolv.conf and one LOCALDOMAIN, and returns the full name and then
  // the result. Without a localdomain the variable is removed, since an inherited one could add
  // search domains that the test does not know of.
  auto qualify = [](const std::string *conf, const char *localdomain, const std::string &name) {
    return in_child([&] {
      resolv_conf(conf);
      setenv("VORNEXIP", "127.0.0.53", 1);
      if (localdomain)
        setenv("LOCALDOMAIN", localdomain, 1);
      else
        unsetenv("LOCALDOMAIN");
      stralloc out = {}, fqdn = {}, in = sa(name);
      int r = dns_ip4_qualify(&out, &fqdn, &in);
      return str(fqdn) + " " + lookup_result(r, out);
    });
  };
  // The nameserver line is not used, because VORNEXIP names the server; the file is here for its
  // search line. The first domain does not have the names, so "three" is found just if the search
  // goes on to the second.
  std::string conf = "nameserver 10.9.9.9\nsearch nothere.test example.test\n";
  EXPECT_EQ(qualify(&conf, nullptr, "three"),
            "three.example.test 0: 192.0.2.11 192.0.2.12 192.0.2.13");
  // A name that already has dots is found as it is, with no domain added.
  EXPECT_EQ(qualify(&conf, nullptr, "target.example.test"), "target.example.test 0: 192.0.2.20");
  // When no domain has the name, the full name is the one given, not the last one tried.
  EXPECT_EQ(qualify(&conf, nullptr, "nothere"), "nothere 0: ");
  // Here the domain comes from LOCALDOMAIN. The full name is the alias's, while the address is the
  // target's.
  EXPECT_EQ(qualify(nullptr, "example.test", "alias"), "alias.example.test 0: 192.0.2.20");
  EXPECT_EQ(qualify(nullptr, nullptr, "three"), "three 0: ");
}

// One line per argument in argument order, a message for each that found
// nothing or failed, and the worst status: 111 over 100 over 1 over 0.
TEST_F(WithDnsmasq, ToolLooksUpEveryArgument) {
  // Used by two cases, one where names that work stand around the refused one, and one where a
  // missing name follows it.
  const std::string refused =
      "velmo-dns: unable to find IP address for refused.example.test: the server answered "
      "REFUSED\n";
  // The refused name stands in the middle in one case and first in another, so the tool has to go
  // on after a failure and still return 111 at the end. An argument that found nothing leaves an
  // empty line, which keeps the lines of output in step with the arguments; with qualify the line
  // holds the name as given.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"ip", "target.example.test", "10.0.0.1", "[10.0.0.2]"},
       0,
       "192.0.2.20\n10.0.0.1\n10.0.0.2\n",
       ""},
      {{"ip", "nothere.example.test", "alias.example.test"},
       1,
       "\n192.0.2.20\n",
       "velmo-dns: no IP address for nothere.example.test\n"},
      {{"ip", "target.example.test", "refused.example.test", "alias.example.test"},
       111,
       "192.0.2.20\n\n192.0.2.20\n",
       refused},
      {{"ip", "refused.example.test", "nothere.example.test"},
       111,
       "\n\n",
       refused + "velmo-dns: no IP address for nothere.example.test\n"},
      {{"name", "192.0.2.3", "192.0.2.99", "192.0.2.1"},
       1,
       "mail.example.test\n\nhost.example.test\n",
       "velmo-dns: no host name for 192.0.2.99\n"},
      {{"qualify", "target"}, 0, "target.example.test 192.0.2.20\n", ""},
      {{"qualify", "target", "nothere"},
       1,
       "target.example.test 192.0.2.20\nnothere\n",
       "velmo-dns: no IP address for nothere\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {program("velmo-dns")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    velmo::test::RunOptions opts;
    // LOCALDOMAIN is there for the qualify cases, where "target" becomes target.example.test.
    opts.env = {"VORNEXIP=127.0.0.53", "LOCALDOMAIN=example.test"};
    auto r = run(argv, opts);
    // Names the case in a failure by its first argument after the command.
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }

  velmo::test::RunOptions opts;
  opts.env = {"VORNEXIP=127.0.0.53"};
  auto forty = run({program("velmo-dns"), "ip", "forty.example.test"}, opts);
  EXPECT_EQ(forty.status, 0) << forty.err;
  // All addresses of one name share a line: forty of them, 39 blanks. The answer is too long for
  // plain UDP, so this also takes the tool through a large reply.
  EXPECT_EQ(std::count(forty.out.begin(), forty.out.end(), ' '), 39) << forty.out;
}

// -s names the servers, in order, whatever the environment says.
TEST_F(WithDnsmasq, ToolAsksTheServersGiven) {
  // The option is tried before and after the command. The last case has nobody to answer at its
  // one server, and so shows that the tool does not fall back on the server in the environment.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-s", "127.0.0.53", "ip", "target.example.test"}, 0, "192.0.2.20\n"},
      // Nobody listens on the first: the second answers.
      {{"ip", "-s", "127.0.0.98", "-s", "127.0.0.53", "target.example.test"}, 0, "192.0.2.20\n"},
      {{"-s", "127.0.0.98", "ip", "target.example.test"}, 111, "\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {program("velmo-dns")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    velmo::test::RunOptions opts;
    // Nobody listens on this address, so a lookup that went by the environment would end in 111
    // instead of finding the address.
    opts.env = {"VORNEXIP=127.0.0.99"};
    auto r = run(argv, opts);
    EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

// Why a lookup failed, in the words of the failure: an answer's error
// code, a refusal by the server's host, no route, or no answer within -t.
TEST(Tool, NamesWhyALookupFailed) {
  // Makes a handler that answers any query with no records and the given flags. The low four bits
  // of the flags are the response code: 0x8182 ends in 2, SERVFAIL, and 0x8185 in 5, REFUSED. The
  // flags are captured by value because the handler is called long after answer_with has returned.
  auto answer_with = [](unsigned int flags) {
    return [flags](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, flags)}}; };
  };
  const std::string unable = "velmo-dns: unable to find IP address for host.example: ";
  struct Case {
    const char *what;
    FakeServer::Handler server; // on 127.0.0.53; null: none
    std::vector<std::string> args;
    std::string out, err;
    double most; // seconds
  } cases[] = {
      {"SERVFAIL",
       answer_with(0x8182),
       {"ip", "host.example"},
       "\n",
       unable + "the server answered SERVFAIL\n",
       5},
      {"REFUSED",
       answer_with(0x8185),
       {"ip", "host.example"},
       "\n",
       unable + "the server answered REFUSED\n",
       5},
      {"port closed", nullptr, {"ip", "host.example"}, "\n", unable + "connection refused\n", 5},
      {"no route",
       nullptr,
       {"-s", "192.0.2.1", "ip", "host.example"},
       "\n",
       unable + "network unreachable\n",
       5},
      {"silent, -t 1",
       [](const Query &) { return std::vector<Datagram>{}; },
       {"-t", "1", "ip", "host.example", "other.example"},
       "\n",
       "velmo-dns: fatal: no answer for host.example within 1 second\n",
       5},
      {"silent, -t 3 after the command",
       [](const Query &) { return std::vector<Datagram>{}; },
       {"ip", "-t", "3", "host.example"},
       "\n",
       "velmo-dns: fatal: no answer for host.example within 3 seconds\n",
       8},
  };
  for (const auto &c : cases) {
    std::unique_ptr<FakeServer> server;
    // Where the case has no server the port stays closed, and the tool is told at once that the
    // connection was refused. The object lives to the end of this round, so the next case can use
    // the address again.
    if (c.server) server = std::make_unique<FakeServer>("127.0.0.53", c.server);
    std::vector<std::string> argv = {program("velmo-dns")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    velmo::test::RunOptions opts;
    opts.env = {"VORNEXIP=127.0.0.53"};
    double start = clock_seconds();
    auto r = run(argv, opts);
    double took = clock_seconds() - start;
    EXPECT_EQ(r.status, 111) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The upper limit shows that the tool gives up on an error answer or a refusal instead of
    // waiting through its rounds, and that -t ends the wait.
    EXPECT_LT(took, c.most) << c.what;
    // The option stands first or right after the command, and its value is the next argument. With
    // "ip", "-t", "3" the tool must take at least 2.95 seconds, the 0.05 allowing for rounding of
    // the clocks, and less than the 8 of the case.
    if (c.args[0] == "-t" || c.args[1] == "-t") {
      EXPECT_GE(took, std::stod(c.args[0] == "-t" ? c.args[1] : c.args[2]) - 0.05) << c.what;
    }
  }
}

// Every argument is checked before the first query: a bad one anywhere ends
// the tool with 100 and nothing on standard output. The server address has
// nobody listening, so a query that did go out would fail with 111.
TEST(Tool, ArgumentsAreCheckedBeforeAnyLookup) {
  // 63 bytes is the longest label DNS allows, so "x" + x63 is one too long. The text in address
  // begins with the quote that closes the bad value, which is why the cases below leave that quote
  // open.
  const std::string x63(63, 'x'), address = "\": not four numbers from 0 to 255 joined by dots\n";
  std::vector<std::string> many_servers;
  // One server more than the 16 allowed. A valid command follows, so the number of servers is the
  // one thing wrong.
  for (int i = 0; i < 17; ++i) many_servers.insert(many_servers.end(), {"-s", "127.0.0.1"});
  many_servers.insert(many_servers.end(), {"ip", "x"});
  // The length limit counts the name as sent, with a length byte before each label and a zero at
  // the end. Four labels of 63 make 4 * 64 + 1 = 257 bytes and are refused; with 61 in the last it
  // is 3 * 64 + 62 + 1 = 255, which may be asked. Several cases put a good argument before the bad
  // one: their empty output shows that nothing was printed for it.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err; // err: its first line
  } cases[] = {
      {{}, 100, "", "velmo-dns: no command"},
      {{"ip"}, 100, "", "velmo-dns: nothing to look up"},
      {{"lookup", "x"}, 100, "", "velmo-dns: unknown command: lookup"},
      {{"-x", "ip", "x"}, 100, "", "velmo-dns: unknown option: -x"},
      {{"ip", "-x", "x"}, 100, "", "velmo-dns: unknown option: -x"},
      {{"ip", "--all", "x"}, 100, "", "velmo-dns: unknown option: --all"},
      {{"-s"}, 100, "", "velmo-dns: missing argument of option -s"},
      {{"-s", "::1", "ip", "x"},
       100,
       "",
       "velmo-dns: fatal: bad server \"::1\": only IPv4 servers can be given; IPv6 servers come "
       "from /etc/resolv.conf\n"},
      {{"ip", "-s", "1.2.3", "x"}, 100, "", "velmo-dns: fatal: bad server \"1.2.3" + address},
      {many_servers, 100, "", "velmo-dns: fatal: too many servers: at most 16 can be given\n"},
      {{"-t", "0", "ip", "x"},
       100,
       "",
       "velmo-dns: fatal: bad time-out \"0\": not a whole number of seconds from 1\n"},
      {{"ip", "-t", "1s", "x"},
       100,
       "",
       "velmo-dns: fatal: bad time-out \"1s\": not a whole number of seconds from 1\n"},
      {{"name", "1.2.3"}, 100, "", "velmo-dns: fatal: bad address \"1.2.3" + address},
      {{"name", "1.2.3.4x"}, 100, "", "velmo-dns: fatal: bad address \"1.2.3.4x" + address},
      {{"name", "192.0.2.1", "300.1.1.1"},
       100,
       "",
       "velmo-dns: fatal: bad address \"300.1.1.1" + address},
      {{"name", " 1.2.3.4"}, 100, "", "velmo-dns: fatal: bad address \" 1.2.3.4" + address},
      {{"ip", "1.2.3.4", "300.1.1.1"},
       100,
       "",
       "velmo-dns: fatal: bad address \"300.1.1.1" + address},
      {{"ip", "1.2.3.4.5"}, 100, "", "velmo-dns: fatal: bad address \"1.2.3.4.5" + address},
      {{"ip", ""}, 100, "", "velmo-dns: fatal: bad name \"\": empty name\n"},
      {{"ip", "."}, 100, "", "velmo-dns: fatal: bad name \".\": empty name\n"},
      {{"ip", "1.2.3.4", "bad..name"},
       100,
       "",
       "velmo-dns: fatal: bad name \"bad..name\": empty label\n"},
      {{"qualify", ".lead"}, 100, "", "velmo-dns: fatal: bad name \".lead\": empty label\n"},
      {{"ip", "x" + x63 + ".test"},
       100,
       "",
       "velmo-dns: fatal: bad name \"x" + x63 + ".test\": label longer than 63 bytes\n"},
      {{"ip", x63 + "." + x63 + "." + x63 + "." + x63},
       100,
       "",
       "velmo-dns: fatal: bad name \"" + x63 + "." + x63 + "." + x63 + "." + x63 +
           "\": name longer than 255 bytes\n"},
      // These may be asked: the query fails for want of a server.
      {{"ip", "1.2.3.4", "nobody.answers.test"},
       111,
       "1.2.3.4\n\n",
       "velmo-dns: unable to find IP address for nobody.answers.test: "},
      {{"ip", "trailing.dot.test."},
       111,
       "\n",
       "velmo-dns: unable to find IP address for trailing.dot.test.: "},
      {{"ip", x63 + "." + x63 + "." + x63 + "." + std::string(61, 'x')},
       111,
       "\n",
       "velmo-dns: unable to find IP address for "},
      {{"name", "192.0.2.1"}, 111, "\n", "velmo-dns: unable to find host name for 192.0.2.1: "},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {program("velmo-dns")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    velmo::test::RunOptions opts;
    opts.env = {"VORNEXIP=127.0.0.99"};
    auto r = run(argv, opts);
    // back() must not be called on an empty vector, and the first case has no arguments.
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << what;
    // rfind from position 0 can match just at the start, so this tests for a prefix. The cases
    // that end in 111 leave open the cause that follows the name.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << what << ": " << r.err;
    // The expected text is also the mark for the usage message. Mistakes in the form of the
    // command line are written without a newline at the end and must be followed by the usage; bad
    // values end in a newline, failed lookups in a blank, and neither is checked for it. Keep to
    // this when adding a case, and leave err non-empty, as back() needs a character.
    if (c.err.back() != '\n' && c.err.back() != ' ' && c.status == 100) {
      EXPECT_NE(r.err.find("\nusage: velmo-dns ip NAME...\n"), std::string::npos) << r.err;
    }
  }
}

} // namespace
