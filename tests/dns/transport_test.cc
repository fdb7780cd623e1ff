// The query transport against small servers that misbehave on purpose.

#include "dns/dns.h"
#include "error/error.h"

#include "dnstest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using namespace velmo::dnstest;
using Clock = std::chrono::steady_clock;

const std::string first = "127.0.0.53", second = "127.0.0.54";
// Root owner, type OPT, 1232 bytes, no extended code, version 0, no flags.
const std::string opt_record("\0\0\x29\x04\xd0\0\0\0\0\0\0", 11);

bool has_opt(const Query &q) { return q.packet[11] == 1; }

std::string lower(std::string s) {
  for (auto &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Where the question's name ends: its type follows.
std::size_t name_end(const std::string &packet) {
  std::size_t end = 12;
  while (end < packet.size() && packet[end]) end += static_cast<unsigned char>(packet[end]) + 1;
  return end + 1;
}

// The query's question, name as sent, type and class.
std::string question_of(const Query &q) {
  std::size_t end = name_end(q.packet);
  return q.packet.substr(12, end + 4 - 12);
}

// The COOKIE option's data in a query's OPT record: the client cookie, then
// the server's cookie when one is sent back; empty when there is none.
std::string cookie_of(const Query &q) {
  std::size_t opt = name_end(q.packet) + 4;
  if (!has_opt(q) || q.packet.size() < opt + 11 + 4) return "";
  if (q.packet[opt + 11] != 0 || q.packet[opt + 12] != 10) return "";
  std::size_t n = static_cast<unsigned char>(q.packet[opt + 14]);
  return q.packet.substr(opt + 15, n);
}

// A reply with an OPT record holding a COOKIE option of these bytes.
std::string with_cookie(std::string r, const std::string &cookie, unsigned int extended = 0) {
  r[11] = static_cast<char>(r[11] + 1);
  std::string option = u16(10) + u16(static_cast<unsigned int>(cookie.size())) + cookie;
  return r + std::string("\0\0\x29\x04\xd0", 5) + static_cast<char>(extended) +
         std::string(3, '\0') + u16(static_cast<unsigned int>(option.size())) + option;
}

std::string good(const Query &q) {
  return reply(q.packet, {a_record(std::string("\xc0\x0c", 2), "192.0.2.1")});
}
std::string fake(const Query &q) {
  return reply(q.packet, {a_record(std::string("\xc0\x0c", 2), "6.6.6.6")});
}

// Looks up host.example through the given servers, in a child.
std::string lookup(const std::string &servers, const std::string &name = "host.example") {
  return in_child([&] {
    setenv("VORNEXIP", servers.c_str(), 1);
    stralloc out = {}, in = sa(name);
    int r = dns_ip4(&out, &in);
    return lookup_result(r, out);
  });
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(Transport, IgnoresRepliesThatAreNotTheAnswer) {
  auto swap_id = [](std::string p) {
    p[0] = static_cast<char>(p[0] ^ 0x5a);
    return p;
  };
  auto other_question = [](const Query &q, const std::string &name, unsigned int type,
                           unsigned int cls) {
    std::string p = q.packet.substr(0, 12) + wire(name) + u16(type) + u16(cls);
    return reply(p, {a_record(std::string("\xc0\x0c", 2), "6.6.6.6")});
  };
  struct Case {
    const char *what;
    FakeServer::Handler handler;
  } cases[] = {
      {"wrong ID",
       [&](const Query &q) {
         return std::vector<Datagram>{{swap_id(fake(q))}, {good(q)}};
       }},
      {"not a response",
       [&](const Query &q) {
         return std::vector<Datagram>{{reply(q.packet, {}, 0x0180)}, {good(q)}};
       }},
      {"from another port",
       [&](const Query &q) {
         return std::vector<Datagram>{{fake(q), first, 5353}, {good(q)}};
       }},
      {"from another address",
       [&](const Query &q) {
         return std::vector<Datagram>{{fake(q), "127.0.0.99", 53}, {good(q)}};
       }},
      {"other name",
       [&](const Query &q) {
         return std::vector<Datagram>{{other_question(q, "host.exampla", 1, 1)}, {good(q)}};
       }},
      {"other type",
       [&](const Query &q) {
         return std::vector<Datagram>{{other_question(q, "host.example", 12, 1)}, {good(q)}};
       }},
      {"other class",
       [&](const Query &q) {
         return std::vector<Datagram>{{other_question(q, "host.example", 1, 3)}, {good(q)}};
       }},
      {"no question",
       [&](const Query &q) {
         return std::vector<Datagram>{
             {q.packet.substr(0, 2) + u16(0x8180) + u16(0) + u16(0) + u16(0) + u16(0)}, {good(q)}};
       }},
      {"garbage",
       [&](const Query &q) {
         return std::vector<Datagram>{{"\x01\x02garbage"}, {""}, {good(q)}};
       }},
  };
  for (const auto &c : cases) {
    FakeServer server(first, c.handler);
    EXPECT_EQ(lookup(first), "0: 192.0.2.1") << c.what;
  }
}

// The question with every letter in the other case.
std::string flipped_case(const Query &q) {
  std::string p = q.packet;
  for (std::size_t i = 12; i < name_end(p); ++i) {
    char c = static_cast<char>(p[i] | 0x20);
    if (c >= 'a' && c <= 'z') p[i] = static_cast<char>(p[i] ^ 0x20);
  }
  return p;
}

// Over UDP the question comes back as sent, letter for letter, unless the
// letters were left as the caller wrote them; a reply in other letters
// sends the same question over TCP, whose answer is taken.
TEST(Transport, QuestionInOtherLettersGoesOverTcp) {
  const std::string owner("\xc0\x0c", 2);
  struct Case {
    const char *what;
    const char *off;
    FakeServer::Handler udp;
    std::string result;
  } cases[] = {
      {"other letters, mixing off", "0x20",
       [&](const Query &q) {
         return std::vector<Datagram>{{reply(flipped_case(q), {a_record(owner, "192.0.2.7")})}};
       },
       "0: 192.0.2.7"},
      {"other letters", "",
       [&](const Query &q) {
         return std::vector<Datagram>{{reply(flipped_case(q), {a_record(owner, "192.0.2.7")})}};
       },
       "0: 192.0.2.8"},
      {"lower case", "cookies",
       [&](const Query &q) {
         std::string p = q.packet;
         std::size_t end = name_end(p);
         p.replace(12, end - 12, lower(p.substr(12, end - 12)));
         return std::vector<Datagram>{{reply(p, {a_record(owner, "192.0.2.7")})}};
       },
       "0: 192.0.2.8"},
      {"forged in other letters before the answer", "",
       [&](const Query &q) {
         return std::vector<Datagram>{{reply(flipped_case(q), {a_record(owner, "6.6.6.6")})},
                                      {reply(q.packet, {a_record(owner, "192.0.2.7")})}};
       },
       "0: 192.0.2.8"},
  };
  for (const auto &c : cases) {
    FakeServer server(
        first,
        [&](const Query &q) {
          if (q.source_port) return c.udp(q);
          return std::vector<Datagram>{{reply(q.packet, {a_record(owner, "192.0.2.8")})}};
        },
        true);
    std::string r = in_child([&] {
      setenv("VORNEXIP", first.c_str(), 1);
      setenv("VORNEXDNSOFF", c.off, 1);
      // Enough letters that the random case is never all lower case.
      stralloc out = {}, in = sa("abcdefghijklmnopqrstuvwxyz.example");
      return lookup_result(dns_ip4(&out, &in), out);
    });
    EXPECT_EQ(r, c.result) << c.what;
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), r == "0: 192.0.2.8" ? 2u : 1u) << c.what;
    if (qs.size() == 2) {
      EXPECT_EQ(qs[1].source_port, 0) << c.what;
      EXPECT_EQ(question_of(qs[1]), question_of(qs[0])) << c.what << ": the same question";
      EXPECT_LT(qs[1].at - qs[0].at, 0.9) << c.what << ": at once";
    }
  }
}

TEST(Transport, FailingServerGivesWayToTheNext) {
  for (unsigned int rcode : {1, 2, 4, 5}) {
    FakeServer bad(first, [&](const Query &q) {
      return std::vector<Datagram>{{reply(q.packet, {}, 0x8180 | rcode)}};
    });
    FakeServer ok(second, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
    EXPECT_EQ(lookup(first + "." + second), "0: 192.0.2.1") << rcode;
    // Timed between the two servers, so that a slow start of the child on a
    // busy machine does not count.
    ASSERT_FALSE(bad.queries().empty());
    ASSERT_EQ(ok.queries().size(), 1u);
    EXPECT_LT(ok.queries()[0].at - bad.queries().back().at, 0.9)
        << "no waiting for a server that failed";
  }
}

TEST(Transport, NoSuchNameIsAnAnswer) {
  FakeServer server(
      first, [](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, 0x8183)}}; });
  FakeServer other(second, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  EXPECT_EQ(lookup(first + "." + second), "0: ");
  EXPECT_TRUE(other.queries().empty());
}

TEST(Transport, EveryServerFailingIsTemporary) {
  auto refuse = [](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, 0x8185)}}; };
  FakeServer a(first, refuse), b(second, refuse);
  EXPECT_EQ(lookup(first + "." + second), "-1 " + errno_text(error_again));
  ASSERT_EQ(a.queries().size(), 1u); // a failed server is not asked again
  ASSERT_EQ(b.queries().size(), 1u);
  EXPECT_LT(b.queries()[0].at - a.queries()[0].at, 0.9);
  EXPECT_TRUE(error_temp(error_again));
}

// A server's host that says no is named as it said it, rather than taken
// for silence; a server that answered with an error counts over it, and one
// that stayed silent makes the whole a time-out.
TEST(Transport, RefusalIsNamed) {
  auto refuse = [](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, 0x8185)}}; };
  struct Case {
    const char *what;
    std::string servers;
    FakeServer::Handler at_second; // null: nothing there
    std::string result;
  } cases[] = {
      {"port closed", first, nullptr, "-1 " + errno_text(ECONNREFUSED)},
      {"two ports closed", first + "." + second, nullptr, "-1 " + errno_text(ECONNREFUSED)},
      // Only loopback exists in this network.
      {"no route", "192.0.2.1", nullptr, "-1 " + errno_text(ENETUNREACH)},
      {"closed, then an error answer", first + "." + second, refuse,
       "-1 " + errno_text(error_again)},
      {"closed, then an answer", first + "." + second,
       [](const Query &q) { return std::vector<Datagram>{{good(q)}}; }, "0: 192.0.2.1"},
  };
  for (const auto &c : cases) {
    std::unique_ptr<FakeServer> server;
    if (c.at_second) server = std::make_unique<FakeServer>(second, c.at_second);
    EXPECT_EQ(lookup(c.servers), c.result) << c.what;
  }
  EXPECT_TRUE(error_temp(ECONNREFUSED) && error_temp(ENETUNREACH));
}

// Every server failing leaves the last answer with the transport, which
// says how it failed.
TEST(Transport, LastFailingAnswerIsKept) {
  for (unsigned int rcode : {2u, 5u}) {
    FakeServer server(first, [&](const Query &q) {
      return std::vector<Datagram>{{reply(q.packet, {}, 0x8180 | rcode)}};
    });
    std::string r = in_child([] {
      setenv("VORNEXIP", first.c_str(), 1);
      std::string s = dns_resolve("\4host\7example", DNS_T_A) == -1 ? errno_text(errno) : "found";
      if (dns_resolve_tx.reply_length < 4) return s + ", nothing kept";
      return s + ", code " + std::to_string(dns_resolve_tx.reply[3] & 15);
    });
    EXPECT_EQ(r, errno_text(error_again) + ", code " + std::to_string(rcode));
  }
}

TEST(Transport, SilentServerGivesWayAfterASecond) {
  FakeServer silent(first, [](const Query &) { return std::vector<Datagram>{}; });
  FakeServer ok(second, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  auto start = Clock::now();
  EXPECT_EQ(lookup(first + "." + second), "0: 192.0.2.1");
  EXPECT_GE(seconds_since(start), 1.0);
  ASSERT_EQ(silent.queries().size(), 1u);
  ASSERT_EQ(ok.queries().size(), 1u);
  EXPECT_LT(ok.queries()[0].at - silent.queries()[0].at, 1.8);
}

TEST(Transport, AllSilentTimesOutOnScheduleWithinTheBound) {
  auto silence = [](const Query &) { return std::vector<Datagram>{}; };
  FakeServer a(first, silence), b(second, silence);
  auto start = Clock::now();
  EXPECT_EQ(lookup(first + "." + second), "-1 " + errno_text(error_timeout));
  double took = seconds_since(start);
  EXPECT_GE(took, 19.9);
  EXPECT_LT(took, 23.0); // the child's start and end on a busy machine included

  // Rounds of 1, 2, 4 and 8 seconds per server, cut at 20 seconds in all.
  // Each query follows the one before by its round's wait; a late wake-up
  // on a busy machine delays the rest, so each gap is checked on its own,
  // with room for a late wake-up that still tells each round from the next.
  auto qa = a.queries(), qb = b.queries();
  ASSERT_EQ(qa.size(), 4u);
  ASSERT_EQ(qb.size(), 3u);
  const double sent[] = {qa[0].at, qb[0].at, qa[1].at, qb[1].at, qa[2].at, qb[2].at, qa[3].at};
  const double wait[] = {1, 1, 2, 2, 4, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(sent[i + 1] - sent[i], wait[i] - 0.3) << i;
    EXPECT_LE(sent[i + 1] - sent[i], wait[i] + 0.8) << i;
  }

  // Every query went out with its own ID and from its own port.
  std::set<std::string> ids;
  std::set<unsigned short> ports;
  for (const auto &q : qa) {
    ids.insert(q.packet.substr(0, 2));
    ports.insert(q.source_port);
  }
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ports.size(), 4u);
}

TEST(Transport, TruncatedReplyIsAskedAgainOverTcp) {
  FakeServer server(
      first,
      [](const Query &q) {
        if (q.source_port) return std::vector<Datagram>{{reply(q.packet, {}, 0x8380)}};
        return std::vector<Datagram>{{good(q)}};
      },
      true);
  EXPECT_EQ(lookup(first), "0: 192.0.2.1");
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_NE(qs[1].source_port, qs[0].source_port);
  EXPECT_EQ(qs[1].source_port, 0) << "the second query came over TCP";
  // The same question, letter for letter, and an OPT record without a cookie.
  std::size_t opt = name_end(qs[0].packet) + 4;
  ASSERT_EQ(qs[0].packet.size(), opt + 11 + 4 + 8);
  std::string udp = qs[0].packet.substr(2, opt + 9 - 2) + u16(0);
  EXPECT_EQ(qs[1].packet.substr(2), udp);
}

// A server whose TCP answer fails counts as failed: the next server is asked
// at once and no part of the failed answer is taken.
TEST(Transport, TcpFallbackFailuresGiveWayToTheNext) {
  auto truncated = [](const Query &q) {
    return std::vector<Datagram>{{reply(q.packet, {}, 0x8380)}};
  };
  struct Case {
    const char *what;
    bool listens;
    std::function<std::vector<Datagram>(const Query &)> over_tcp;
  } cases[] = {
      {"connection refused", false, nullptr},
      {"short length prefix", true,
       [](const Query &) { return std::vector<Datagram>{raw_tcp(std::string(1, '\0'))}; }},
      {"wrong ID", true,
       [](const Query &q) {
         std::string r = fake(q);
         r[0] = static_cast<char>(r[0] ^ 0x5a);
         return std::vector<Datagram>{{r}};
       }},
      {"closes mid-answer", true,
       [](const Query &q) {
         std::string r = fake(q);
         return std::vector<Datagram>{
             raw_tcp(u16(static_cast<unsigned int>(r.size())) + r.substr(0, r.size() - 5))};
       }},
  };
  for (const auto &c : cases) {
    {
      FakeServer bad(
          first, [&](const Query &q) { return q.source_port ? truncated(q) : c.over_tcp(q); },
          c.listens);
      FakeServer ok(second, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
      EXPECT_EQ(lookup(first + "." + second), "0: 192.0.2.1") << c.what;
      ASSERT_EQ(ok.queries().size(), 1u) << c.what;
      ASSERT_EQ(bad.queries().size(), c.listens ? 2u : 1u) << c.what;
      EXPECT_LT(ok.queries()[0].at - bad.queries().back().at, 0.9) << c.what;
    }
    FakeServer alone(
        first, [&](const Query &q) { return q.source_port ? truncated(q) : c.over_tcp(q); },
        c.listens);
    EXPECT_EQ(lookup(first), "-1 " + errno_text(error_again)) << c.what;
  }
}

TEST(Transport, ServerWithoutEdnsIsAskedPlainlyForAWhile) {
  // BADVER is 16: the upper bits come in the OPT record of the reply.
  auto badver = [](const Query &q) {
    std::string r = reply(q.packet, {});
    r[11] = 1;
    return r + std::string("\0\0\x29\x04\xd0\x01\0\0\0\0\0", 11);
  };
  // A bare header repeats no question for the letter case to vouch for: it
  // moves only its own query to the plain form, so that one forged datagram
  // cannot turn off EDNS0 and cookies for ten minutes.
  auto bare = [](const Query &q) {
    return q.packet.substr(0, 2) + u16(0x8181) + u16(0) + u16(0) + u16(0) + u16(0);
  };
  struct Case {
    const char *what;
    std::function<std::string(const Query &)> refusal;
    bool remembered = true;
  } cases[] = {
      {"FORMERR", [](const Query &q) { return reply(q.packet, {}, 0x8181); }},
      {"NOTIMP", [](const Query &q) { return reply(q.packet, {}, 0x8184); }},
      {"BADVER", badver},
      {"bare FORMERR", bare, false},
  };
  for (const auto &c : cases) {
    FakeServer server(first, [&](const Query &q) {
      return std::vector<Datagram>{{has_opt(q) ? c.refusal(q) : good(q)}};
    });
    std::string r = in_child([] {
      setenv("VORNEXIP", first.c_str(), 1);
      stralloc out = {}, in = sa("host.example");
      std::string s = lookup_result(dns_ip4(&out, &in), out);
      return s + " / " + lookup_result(dns_ip4(&out, &in), out);
    });
    EXPECT_EQ(r, "0: 192.0.2.1 / 0: 192.0.2.1") << c.what;
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), c.remembered ? 3u : 4u) << c.what;
    EXPECT_TRUE(has_opt(qs[0])) << c.what;
    EXPECT_EQ(lower(qs[1].packet.substr(2)),
              u16(0x0100) + u16(1) + u16(0) + u16(0) + u16(0) + question("host.example", 1))
        << c.what;
    EXPECT_EQ(has_opt(qs[2]), !c.remembered) << c.what << ": whether the next lookup asks plainly";
  }
}

TEST(Transport, RefusalOfAPlainQueryIsAFailure) {
  // Only a query with OPT is asked again: FORMERR to a plain one fails.
  FakeServer server(
      first, [](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, 0x8181)}}; });
  EXPECT_EQ(lookup(first), "-1 " + errno_text(error_again));
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_TRUE(has_opt(qs[0]));
  EXPECT_FALSE(has_opt(qs[1]));
}

TEST(Transport, AnswerIsTakenWithOrWithoutOpt) {
  FakeServer server(first, [](const Query &q) {
    std::string r = good(q);
    r[11] = 1;
    return std::vector<Datagram>{{r + opt_record}};
  });
  EXPECT_EQ(lookup(first), "0: 192.0.2.1");
}

// Looks up host.example through the servers of a resolv.conf, in a child.
std::string lookup_conf(const std::string &conf) {
  return in_child([&] {
    resolv_conf(&conf);
    unsetenv("VORNEXIP");
    stralloc out = {}, in = sa("host.example");
    return lookup_result(dns_ip4(&out, &in), out);
  });
}

TEST(Transport, IgnoresForgedRepliesOverIpv6) {
  const std::string server = "fd00::53";
  auto other_question = [](const Query &q, const std::string &name, unsigned int type) {
    std::string p = q.packet.substr(0, 12) + wire(name) + u16(type) + u16(1);
    return reply(p, {a_record(std::string("\xc0\x0c", 2), "6.6.6.6")});
  };
  struct Case {
    const char *what;
    FakeServer::Handler handler;
  } cases[] = {
      {"wrong ID",
       [&](const Query &q) {
         std::string f = fake(q);
         f[1] = static_cast<char>(f[1] ^ 0x21);
         return std::vector<Datagram>{{f}, {good(q)}};
       }},
      {"from another address",
       [&](const Query &q) {
         return std::vector<Datagram>{{fake(q), "fd00::99", 53}, {good(q)}};
       }},
      {"from another port",
       [&](const Query &q) {
         return std::vector<Datagram>{{fake(q), server, 5353}, {good(q)}};
       }},
      {"other name",
       [&](const Query &q) {
         return std::vector<Datagram>{{other_question(q, "host.exampla", 1)}, {good(q)}};
       }},
      {"other type",
       [&](const Query &q) {
         return std::vector<Datagram>{{other_question(q, "host.example", 28)}, {good(q)}};
       }},
  };
  for (const auto &c : cases) {
    FakeServer s(server, c.handler);
    EXPECT_EQ(lookup_conf("nameserver " + server + "\n"), "0: 192.0.2.1") << c.what;
    EXPECT_EQ(s.queries().size(), 1u) << c.what;
  }
}

TEST(Transport, Ipv6AndIpv4ServersInTheOrderOfTheFile) {
  auto refuse = [](const Query &q) { return std::vector<Datagram>{{reply(q.packet, {}, 0x8185)}}; };
  FakeServer a("::1", refuse), b(first, refuse);
  FakeServer c("fd00::53", [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  EXPECT_EQ(lookup_conf("nameserver ::1\nnameserver " + first + "\nnameserver fd00::53\n"),
            "0: 192.0.2.1");
  EXPECT_EQ(a.queries().size(), 1u);
  EXPECT_EQ(b.queries().size(), 1u);
  EXPECT_EQ(c.queries().size(), 1u);
}

TEST(Transport, TruncatedOverIpv6IsAskedAgainOverTcp) {
  FakeServer server(
      "::1",
      [](const Query &q) {
        if (q.source_port) return std::vector<Datagram>{{reply(q.packet, {}, 0x8380)}};
        return std::vector<Datagram>{{good(q)}};
      },
      true);
  EXPECT_EQ(lookup_conf("nameserver ::1\n"), "0: 192.0.2.1");
  EXPECT_EQ(server.queries().size(), 2u);
}

TEST(Transport, Ip6LiteralIsItsOwnAnswer) {
  FakeServer server(first, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  std::string r = in_child([] {
    setenv("VORNEXIP", first.c_str(), 1);
    std::string s;
    // The longest texts: six full groups and a dotted quad, 43 to 45 bytes.
    for (const char *name :
         {"2001:DB8::1", "[::ffff:10.0.0.1]", "::", "1111:2222:3333:4444:5555:6666:123.123.123.123",
          "[1111:2222:3333:4444:5555:6666:123.123.123.123]",
          "1111:2222:3333:4444:5555:6666:12.123.123.12"}) {
      stralloc out = {}, in = sa(name);
      if (dns_ip6(&out, &in) == -1) return "-1 " + errno_text(errno);
      char text[INET6_ADDRSTRLEN];
      inet_ntop(AF_INET6, out.data, text, sizeof text);
      s += std::to_string(out.length) + " " + text + ",";
    }
    return s;
  });
  EXPECT_EQ(r, "16 2001:db8::1,16 ::ffff:10.0.0.1,16 ::,"
               "16 1111:2222:3333:4444:5555:6666:7b7b:7b7b,"
               "16 1111:2222:3333:4444:5555:6666:7b7b:7b7b,"
               "16 1111:2222:3333:4444:5555:6666:c7b:7b0c,");
  EXPECT_TRUE(server.queries().empty());
}

// Answers cut inside their last record fail as malformed, for every kind.
TEST(Transport, CutShortAnswersAreRefused) {
  const std::string owner("\xc0\x0c", 2);
  struct Case {
    const char *what;
    std::function<int(stralloc *, const stralloc *)> lookup;
    std::string record;
  } cases[] = {
      {"AAAA", dns_ip6, record(owner, 28, 1, std::string(16, '\1'))},
      {"MX", [](stralloc *o, const stralloc *n) { return dns_mx(o, n) == -1 ? -1 : 0; },
       record(owner, 15, 1, u16(10) + wire("mx.example"))},
      {"TXT", dns_txt, record(owner, 16, 1, "\5hello")},
  };
  for (const auto &c : cases) {
    FakeServer server(first, [&](const Query &q) {
      std::string r = reply(q.packet, {c.record});
      return std::vector<Datagram>{{r.substr(0, r.size() - 3)}};
    });
    std::string r = in_child([&] {
      setenv("VORNEXIP", first.c_str(), 1);
      stralloc out = {}, in = sa("host.example");
      int rc = c.lookup(&out, &in);
      return std::to_string(rc) + " " + (rc == -1 ? errno_text(errno) : "") + str(out);
    });
    EXPECT_EQ(r, "-1 " + errno_text(error_proto)) << c.what;
  }
}

TEST(Transport, RandomIdsAndPorts) {
  FakeServer server(first, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  in_child([] {
    setenv("VORNEXIP", first.c_str(), 1);
    stralloc out = {}, in = sa("host.example");
    for (int i = 0; i < 20; ++i) dns_ip4(&out, &in);
    return std::string();
  });
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), 20u);
  std::set<std::string> ids;
  std::set<unsigned short> ports;
  std::set<std::string> cookies;
  for (const auto &q : qs) {
    ids.insert(q.packet.substr(0, 2));
    ports.insert(q.source_port);
    // One question, recursion desired, class IN, the name as given but for
    // letter case; an OPT record offering 1232 bytes, with a client cookie
    // of 8 bytes and no server cookie (this server sends none).
    std::string opt = opt_record.substr(0, 9) + u16(12) + u16(10) + u16(8);
    std::string head = u16(0x0100) + u16(1) + u16(0) + u16(0) + u16(1);
    EXPECT_EQ(lower(q.packet.substr(2, q.packet.size() - 2 - 8)),
              head + question("host.example", 1) + opt);
    cookies.insert(cookie_of(q));
  }
  EXPECT_EQ(cookies.size(), 1u) << "one client cookie for one server";
  EXPECT_GE(ids.size(), 17u);
  EXPECT_GE(ports.size(), 17u);
}

TEST(Transport, WorksAfterARecordThatWasNotFreed) {
  int n = 0;
  FakeServer server(first, [&](const Query &q) {
    // The first answer is cut short: the caller's parse fails.
    std::string r = good(q);
    return std::vector<Datagram>{{++n == 1 ? r.substr(0, r.size() - 2) : r}};
  });
  std::string r = in_child([] {
    setenv("VORNEXIP", first.c_str(), 1);
    stralloc out = {}, in = sa("host.example");
    std::string s = lookup_result(dns_ip4(&out, &in), out);
    s += " / " + lookup_result(dns_ip4(&out, &in), out);
    return s;
  });
  EXPECT_EQ(r, "-1 " + errno_text(error_proto) + " / 0: 192.0.2.1");
}

TEST(Transport, RefusesAMalformedName) {
  std::string r = in_child([] {
    setenv("VORNEXIP", first.c_str(), 1);
    std::string bad = std::string(1, 64) + std::string(64, 'x') + std::string(1, '\0');
    int rc = dns_resolve(bad.data(), DNS_T_A);
    return std::to_string(rc) + " " + errno_text(errno);
  });
  EXPECT_EQ(r, "-1 " + errno_text(error_proto));
}

// One burst of a flood: every kind of reply that is not the answer, from
// the server's own socket and from the forger's address.
std::vector<Datagram> forgeries(const Query &q, const std::string &server,
                                const std::string &forger) {
  auto asking = [&](const std::string &name, unsigned int type) {
    std::string p = q.packet.substr(0, 12) + wire(name) + u16(type) + u16(1);
    return reply(p, {a_record(std::string("\xc0\x0c", 2), "6.6.6.6")});
  };
  std::string wrong_id = fake(q);
  wrong_id[0] = static_cast<char>(wrong_id[0] ^ 0x5a);
  std::vector<Datagram> burst;
  for (int i = 0; i < 16; ++i) {
    burst.emplace_back(wrong_id);
    burst.emplace_back(reply(q.packet, {}, 0x0180)); // not a response
    burst.emplace_back(asking("host.exampla", 1));
    burst.emplace_back(asking("host.example", 12));
  }
  // The kernel drops these before they reach a client that connected its
  // socket to the server: once a burst is enough.
  burst.emplace_back(fake(q), server, 5353);
  burst.emplace_back(fake(q), forger, 53);
  return burst;
}

// A server that meets every query with forged replies, as fast as it can
// for 10 seconds, and never answers: each round still ends at its own wait,
// not when the flood does. (One sender on loopback cannot keep a reply
// waiting every moment: always_ready_test.cc covers that.)
TEST(Transport, FloodOfForgedRepliesHoldsNoRoundPastItsWait) {
  FakeServer server(first, [](const Query &q, long) { return forgeries(q, first, "127.0.0.99"); });
  auto start = Clock::now();
  EXPECT_EQ(lookup(first), "-1 " + errno_text(error_timeout));
  double end = clock_seconds(), took = seconds_since(start);
  // One server: rounds of 1, 2, 4 and 8 seconds.
  EXPECT_GE(took, 14.9);
  EXPECT_LT(took, 17.5);
  EXPECT_GT(server.flooded(), 10000);
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), 4u);
  const double wait[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) {
    double next = i < 3 ? qs[i + 1].at : end;
    EXPECT_GE(next - qs[i].at, wait[i] - 0.3) << i;
    EXPECT_LE(next - qs[i].at, wait[i] + 1.0) << i;
  }
}

TEST(Transport, AnswerAmidAFloodOfForgedRepliesIsTaken) {
  struct Case {
    const char *what;
    std::string server, forger;
  } cases[] = {{"IPv4", first, "127.0.0.99"}, {"IPv6", "fd00::53", "fd00::99"}};
  for (const auto &c : cases) {
    FakeServer server(c.server, [&](const Query &q, long n) {
      auto burst = forgeries(q, c.server, c.forger);
      if (n == 50) {
        // A pause first: a client's full buffer would drop the answer, as
        // it drops forgeries.
        usleep(200000);
        burst.emplace_back(good(q));
      }
      return burst;
    });
    EXPECT_EQ(lookup_conf("nameserver " + c.server + "\n"), "0: 192.0.2.1") << c.what;
    EXPECT_GE(server.flooded(), 50 * 66) << c.what;
  }
}

// Over TCP the whole answer must come within the wait: a server that
// trickles it, or floods on after it, holds the lookup no longer.
TEST(Transport, TcpTrickleOrFloodEndsWithinTheWait) {
  auto dripped = [](std::string bytes, int ms) {
    Datagram d(std::move(bytes));
    d.drip_ms = ms;
    return d;
  };
  auto flooding = [](Datagram d) {
    d.flood = true;
    return d;
  };
  struct Case {
    const char *what;
    std::function<Datagram(const Query &)> over_tcp;
    std::string result;
    double least, most; // seconds from the UDP query to the end
  } cases[] = {
      // 48 bytes at 0.3 s: complete after 14 seconds, 10 are allowed
      {"answer a byte at a time", [&](const Query &q) { return dripped(good(q), 300); },
       "-1 " + errno_text(error_again), 9.95, 11.5},
      {"answer, then a flood", [&](const Query &q) { return flooding(good(q)); }, "0: 192.0.2.1", 0,
       3.0},
      {"longest length, then a flood", [&](const Query &) { return flooding(raw_tcp(u16(65535))); },
       "-1 " + errno_text(error_again), 0, 3.0},
  };
  for (const auto &c : cases) {
    FakeServer server(
        first,
        [&](const Query &q) {
          if (q.source_port) return std::vector<Datagram>{{reply(q.packet, {}, 0x8380)}};
          return std::vector<Datagram>{c.over_tcp(q)};
        },
        true);
    EXPECT_EQ(lookup(first), c.result) << c.what;
    double end = clock_seconds();
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), 2u) << c.what;
    EXPECT_EQ(qs[1].source_port, 0) << c.what;
    if (c.least) {
      EXPECT_GE(end - qs[0].at, c.least) << c.what;
    }
    EXPECT_LE(end - qs[0].at, c.most) << c.what;
  }
}

// A bare header, without the question: the refusal of EDNS0 by a server
// that predates it, and nothing else.
TEST(Transport, BareRefusalOfEdnsGetsThePlainQueryAtOnce) {
  auto bare = [](const Query &q, unsigned int flags) {
    return q.packet.substr(0, 2) + u16(flags) + u16(0) + u16(0) + u16(0) + u16(0);
  };
  // BADVER is 16: the upper bits in an OPT record, still without a question.
  auto bare_badver = [&](const Query &q) {
    std::string r = bare(q, 0x8180);
    r[11] = 1;
    return r + std::string("\0\0\x29\x04\xd0\x01\0\0\0\0\0", 11);
  };
  struct Case {
    const char *what;
    std::function<std::vector<Datagram>(const Query &)> to_opt;
    bool plain_follows;
  } cases[] = {
      {"FORMERR", [&](const Query &q) { return std::vector<Datagram>{{bare(q, 0x8181)}}; }, true},
      {"NOTIMP", [&](const Query &q) { return std::vector<Datagram>{{bare(q, 0x8184)}}; }, true},
      {"BADVER", [&](const Query &q) { return std::vector<Datagram>{{bare_badver(q)}}; }, true},
      // Not a refusal of EDNS0: ignored, and the answer after it is taken.
      {"SERVFAIL",
       [&](const Query &q) {
         return std::vector<Datagram>{{bare(q, 0x8182)}, {good(q)}};
       },
       false},
      {"FORMERR with another ID",
       [&](const Query &q) {
         std::string r = bare(q, 0x8181);
         r[0] = static_cast<char>(r[0] ^ 0x5a);
         return std::vector<Datagram>{{r}, {good(q)}};
       },
       false},
      {"FORMERR from another port",
       [&](const Query &q) {
         return std::vector<Datagram>{{bare(q, 0x8181), first, 5353}, {good(q)}};
       },
       false},
  };
  for (const auto &c : cases) {
    FakeServer server(first, [&](const Query &q) {
      return has_opt(q) ? c.to_opt(q) : std::vector<Datagram>{{good(q)}};
    });
    EXPECT_EQ(lookup(first), "0: 192.0.2.1") << c.what;
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), c.plain_follows ? 2u : 1u) << c.what;
    if (c.plain_follows) {
      EXPECT_FALSE(has_opt(qs[1])) << c.what;
      EXPECT_LT(qs[1].at - qs[0].at, 0.9) << c.what << ": at once";
    }
  }
  // To a plain query, a bare FORMERR is no answer at all.
  FakeServer server(first, [&](const Query &q) {
    if (has_opt(q)) return std::vector<Datagram>{{reply(q.packet, {}, 0x8181)}};
    return std::vector<Datagram>{{bare(q, 0x8181)}, {good(q)}};
  });
  EXPECT_EQ(lookup(first), "0: 192.0.2.1");
  EXPECT_EQ(server.queries().size(), 2u);
}

// Truncated over UDP, then FORMERR over TCP, where EDNS0 was spoken a moment
// before: the server has failed this lookup and is not asked again.
TEST(Transport, TcpRefusalAfterTruncationFailsTheServer) {
  FakeServer server(
      first,
      [](const Query &q) {
        if (q.source_port) return std::vector<Datagram>{{reply(q.packet, {}, 0x8380)}};
        return std::vector<Datagram>{{reply(q.packet, {}, 0x8181)}};
      },
      true);
  EXPECT_EQ(lookup(first), "-1 " + errno_text(error_again));
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_EQ(qs[1].source_port, 0);
}

// Two servers that refuse EDNS0 are both remembered: the second does not
// push the first out of the memory while places are free.
TEST(Transport, TwoServersWithoutEdnsAreBothAskedPlainly) {
  auto refusing = [](bool fail_other) {
    return [fail_other](const Query &q) {
      if (has_opt(q)) return std::vector<Datagram>{{reply(q.packet, {}, 0x8181)}};
      bool other = lower(q.packet).find("other") != std::string::npos;
      if (other && fail_other) return std::vector<Datagram>{{reply(q.packet, {}, 0x8182)}};
      return std::vector<Datagram>{{good(q)}};
    };
  };
  FakeServer a(first, refusing(true)), b(second, refusing(false));
  std::string r = in_child([] {
    setenv("VORNEXIP", (first + "." + second).c_str(), 1);
    stralloc out = {}, host = sa("host.example"), other = sa("other.example");
    std::string s = lookup_result(dns_ip4(&out, &host), out);    // a refuses
    s += " / " + lookup_result(dns_ip4(&out, &other), out);      // a fails, b refuses
    return s + " / " + lookup_result(dns_ip4(&out, &host), out); // a asked plainly
  });
  EXPECT_EQ(r, "0: 192.0.2.1 / 0: 192.0.2.1 / 0: 192.0.2.1");
  auto qa = a.queries(), qb = b.queries();
  ASSERT_EQ(qa.size(), 4u);
  ASSERT_EQ(qb.size(), 2u);
  EXPECT_TRUE(has_opt(qa[0]));
  EXPECT_FALSE(has_opt(qa[2])) << "a is remembered from the first lookup";
  EXPECT_TRUE(has_opt(qb[0]));
  EXPECT_FALSE(has_opt(qa[3])) << "and still after b was remembered";
}

const std::string server_cookie = "server-cookie-16";

// Answers every query with a cookie, as a server that supports them does.
std::string answer_with_cookie(const Query &q, const std::string &ip = "192.0.2.1") {
  std::string r = reply(q.packet, {a_record(std::string("\xc0\x0c", 2), ip)});
  std::string c = cookie_of(q);
  return c.empty() ? r : with_cookie(r, c.substr(0, 8) + server_cookie);
}

// Looks up host.example twice in one child: the second lookup's query
// carries the server's cookie.
std::string lookup_twice(const std::string &off = "") {
  return in_child([&] {
    setenv("VORNEXIP", first.c_str(), 1);
    setenv("VORNEXDNSOFF", off.c_str(), 1);
    stralloc out = {}, in = sa("host.example");
    std::string s = lookup_result(dns_ip4(&out, &in), out);
    return s + " / " + lookup_result(dns_ip4(&out, &in), out);
  });
}

// Replies that fit in all but the cookie: none is taken, and the answer that
// follows them is.
TEST(Transport, RepliesWithoutOurCookieAreNotTaken) {
  const std::string owner("\xc0\x0c", 2);
  auto forged = [&](const Query &q) { return reply(q.packet, {a_record(owner, "6.6.6.6")}); };
  auto forged_with = [&](const Query &q, const std::string &cookie) {
    return with_cookie(forged(q), cookie);
  };
  struct Case {
    const char *what;
    bool later; // forged only once the server has sent a cookie
    std::function<std::vector<std::string>(const Query &, const std::string &client)> forgeries;
  } cases[] = {
      {"no cookie from a server that sent one", true,
       [&](const Query &q, const std::string &) { return std::vector<std::string>{forged(q)}; }},
      {"another client cookie", false,
       [&](const Query &q, const std::string &client) {
         std::string other = client;
         other[3] = static_cast<char>(other[3] ^ 1);
         return std::vector<std::string>{forged_with(q, other + server_cookie)};
       }},
      {"cookie option of 15 or 41 bytes", false,
       [&](const Query &q, const std::string &client) {
         return std::vector<std::string>{forged_with(q, client + "1234567"),
                                         forged_with(q, client + std::string(33, 'x'))};
       }},
      // The cookie shows these forged: they send nothing over TCP, which
      // this server does not answer.
      {"no cookie from a server that sent one, in other letters", true,
       [&](const Query &q, const std::string &) {
         return std::vector<std::string>{reply(flipped_case(q), {a_record(owner, "6.6.6.6")})};
       }},
      {"another client cookie, in other letters", false,
       [&](const Query &q, const std::string &client) {
         std::string other = client;
         other[0] = static_cast<char>(other[0] ^ 1);
         return std::vector<std::string>{with_cookie(
             reply(flipped_case(q), {a_record(owner, "6.6.6.6")}), other + server_cookie)};
       }},
      {"only a client cookie", false,
       [&](const Query &q, const std::string &client) {
         return std::vector<std::string>{forged_with(q, client)};
       }},
      {"option longer than its record", false,
       [&](const Query &q, const std::string &client) {
         std::string r = forged_with(q, client + server_cookie);
         r[r.size() - 29] = 27; // the record's data, one byte short of the option's
         r.pop_back();
         return std::vector<std::string>{r};
       }},
  };
  for (const auto &c : cases) {
    int n = 0;
    FakeServer server(first, [&](const Query &q) {
      std::vector<Datagram> out;
      std::string client = cookie_of(q).substr(0, 8);
      if (!c.later || n++ > 0)
        for (auto &f : c.forgeries(q, client)) out.emplace_back(f);
      out.emplace_back(answer_with_cookie(q));
      return out;
    });
    EXPECT_EQ(lookup_twice(), "0: 192.0.2.1 / 0: 192.0.2.1") << c.what;
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), 2u) << c.what;
    EXPECT_EQ(cookie_of(qs[1]), cookie_of(qs[0]).substr(0, 8) + server_cookie)
        << c.what << ": the server's cookie goes back to it";
  }
}

// A server that always wants a new cookie: two more tries at once, then TCP,
// which carries no cookie.
TEST(Transport, BadCookieIsAskedAgainThenOverTcp) {
  auto badcookie = [](const Query &q, int n) {
    std::string c = cookie_of(q).substr(0, 8) + "fresh-cookie-" + char('0' + n) + "xx";
    return with_cookie(reply(q.packet, {}, 0x8187), c, 1); // 23: 1 << 4 | 7
  };
  struct Case {
    const char *what;
    int badcookies; // before the answer over UDP
    std::size_t udp_queries;
  } cases[] = {{"once", 1, 2}, {"twice", 2, 3}, {"always", 1000, 3}};
  for (const auto &c : cases) {
    int n = 0;
    FakeServer server(
        first,
        [&](const Query &q) {
          if (!q.source_port) return std::vector<Datagram>{{good(q)}};
          if (n < c.badcookies) return std::vector<Datagram>{{badcookie(q, n++)}};
          return std::vector<Datagram>{{answer_with_cookie(q)}};
        },
        true);
    EXPECT_EQ(lookup(first), "0: 192.0.2.1") << c.what;
    auto qs = server.queries();
    bool tcp = c.udp_queries == 3 && c.badcookies > 2;
    ASSERT_EQ(qs.size(), c.udp_queries + (tcp ? 1 : 0)) << c.what;
    for (std::size_t i = 1; i < c.udp_queries; ++i) {
      EXPECT_EQ(cookie_of(qs[i]).substr(8),
                "fresh-cookie-" + std::string(1, char('0' + i - 1)) + "xx")
          << c.what << ": the new cookie goes back";
      EXPECT_LT(qs[i].at - qs[i - 1].at, 0.9) << c.what << ": at once";
    }
    if (tcp) {
      EXPECT_EQ(qs.back().source_port, 0) << c.what;
      EXPECT_TRUE(has_opt(qs.back())) << c.what;
      EXPECT_EQ(cookie_of(qs.back()), "") << c.what << ": no cookie over TCP";
    }
  }
}

// Each defence can be turned off alone.
TEST(Transport, DefencesCanBeTurnedOff) {
  struct Case {
    const char *off;
    bool mixed, cookie;
  } cases[] = {{"", true, true},
               {"0x20", false, true},
               {"cookies", true, false},
               {"cookies,0x20", false, false},
               {"0x2 cookie", true, true}};
  const std::string name = "abcdefghijklmnopqrstuvwxyz.example";
  for (const auto &c : cases) {
    FakeServer server(first, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
    in_child([&] {
      setenv("VORNEXIP", first.c_str(), 1);
      setenv("VORNEXDNSOFF", c.off, 1);
      stralloc out = {}, in = sa(name);
      dns_ip4(&out, &in);
      return std::string();
    });
    auto qs = server.queries();
    ASSERT_EQ(qs.size(), 1u) << c.off;
    EXPECT_EQ(question_of(qs[0]) != question(name, 1), c.mixed) << c.off;
    EXPECT_EQ(lower(question_of(qs[0])), question(name, 1)) << c.off;
    EXPECT_EQ(cookie_of(qs[0]).size(), c.cookie ? 8u : 0u) << c.off;
  }
}

// Over many queries of a long name every letter comes in both cases, about
// as often, and no two queries share a pattern.
TEST(Transport, LetterCaseIsRandom) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz.ABCDEFGHIJKLMNOPQRSTUVWXYZ.example";
  const int lookups = 200;
  FakeServer server(first, [](const Query &q) { return std::vector<Datagram>{{good(q)}}; });
  std::string r = in_child([&] {
    setenv("VORNEXIP", first.c_str(), 1);
    stralloc out = {}, in = sa(name);
    std::string s = lookup_result(dns_ip4(&out, &in), out);
    for (int i = 1; i < lookups; ++i) dns_ip4(&out, &in);
    // What a caller gets back shows the name as it gave it.
    stralloc fqdn = {};
    dns_ip4_qualify(&out, &fqdn, &in);
    return s + " " + str(fqdn);
  });
  EXPECT_EQ(r, "0: 192.0.2.1 " + name);
  auto qs = server.queries();
  ASSERT_EQ(qs.size(), static_cast<std::size_t>(lookups) + 1);
  std::set<std::string> patterns;
  std::vector<int> upper(name.size() + 2);
  for (const auto &q : qs) {
    std::string n = question_of(q);
    ASSERT_EQ(lower(n), lower(question(name, 1)));
    patterns.insert(n);
    for (std::size_t i = 0; i < upper.size(); ++i) upper[i] += n[i] >= 'A' && n[i] <= 'Z';
  }
  EXPECT_EQ(patterns.size(), qs.size());
  // Binomial, 201 tries of one half: 60 to 141 holds with a chance of
  // failing far below one in a million for each letter.
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char c = lower(question(name, 1))[i];
    if (c < 'a' || c > 'z') {
      EXPECT_EQ(upper[i], 0) << i;
      continue;
    }
    EXPECT_GE(upper[i], 60) << i;
    EXPECT_LE(upper[i], 141) << i;
  }
}

} // namespace
