/*
 * Runs ident lookups end to end, through remoteinfo and remoteinfo6 in the library and through the
 * velmo-ident program as a child process. The library tests go through ask() or ask_at(), which
 * turn one call into a Lookup holding result, errno, answer and elapsed time, and check that no
 * query socket stays open. The peer is either a FakeIdent, which plays a scripted reply, or a real
 * oidentd that the Oidentd fixture starts and stops. All of them listen on port 113, so each
 * server must be gone before the next one binds the same address, and the scopes and TearDown see
 * to that.
 */
#include "base/ip4.h"
#include "base/ip6.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"
#include "net/remoteinfo.h"
#include "net/socket.h"

#include "fakeident.h"
#include "netns.h"
#include "peer.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace velmo::test {
namespace {

// Addresses as the library takes them: raw bytes, most significant first, with no terminator, so
// the length follows from the family alone.
const char loopback[4] = {127, 0, 0, 1};
const char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// error is the errno left by the call and means something only when result is -1. answer is filled
// in either way: a reply cut off after "joe" gives -1 with "joe" still in it.
struct Lookup {
  int result;
  int error;
  std::string answer;
  double took;
};

// remote_ip is 4 bytes asked from 127.0.0.1, or with six 16 bytes asked
// from ::1.
Lookup ask(const char *remote_ip, uint16 remote_port, uint16 local_port, unsigned int timeout,
           bool six = false) {
  stralloc sa = {nullptr, 0, 0};
  double start = seconds_now();
  // Without this, a value left by an earlier call could be taken for this lookup's error.
  errno = 0;
  int r = six ? remoteinfo6(&sa, remote_ip, remote_port, loopback6, local_port, timeout)
              : remoteinfo(&sa, remote_ip, remote_port, loopback, local_port, timeout);
  // Initializers in braces are evaluated left to right, so errno is copied before the string is
  // allocated or the clock is read, either of which might change it. The explicit length keeps
  // zero bytes in the answer.
  Lookup l{r, errno, std::string(sa.data ? sa.data : "", sa.length), seconds_now() - start};
  alloc_free(sa.data);
  // Checked after failed lookups as well as good ones, since both pass through here.
  EXPECT_EQ(open_ident_query(), -1) << "the query socket was left open";
  return l;
}

Lookup ask_at(const std::string &fake_ip, uint16 remote_port, uint16 local_port,
              unsigned int timeout) {
  // Room for either family; an IPv4 address fills the first 4 bytes.
  char ip[16];
  bool six = fake_ip.find(':') != std::string::npos;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used in
  // a function that returns a Lookup.
  EXPECT_TRUE(six ? ip6_scan(fake_ip.c_str(), ip) : ip4_scan(fake_ip.c_str(), ip));
  return ask(ip, remote_port, local_port, timeout, six);
}

// Each case has its own fake server on its own loopback address.
TEST(RemoteinfoFake, Replies) {
  // Longer than the 257 bytes the lookup keeps. Its server holds the connection open and sends no
  // line end, so only reaching that limit can end the lookup early.
  const std::string field300(300, 'u');
  struct Case {
    const char *name;
    IdentScript script;
    // 0 means that a reply was taken, even an error reply, which leaves the answer empty; -1 means
    // that the connection closed before the reply was complete.
    int result;
    // A std::string with a given length, since one answer contains a zero byte. That case's reply
    // is 22 bytes: 16 up to the third colon, 4 of user and 2 of line end.
    std::string answer;
  } cases[] = {
      {"plain", {"6191 , 23 : USERID : UNIX : joe\r\n"}, 0, "joe"},
      {"error reply", {"6191 , 23 : ERROR : NO-USER\r\n"}, 0, ""},
      {"colons after the third", {"80 , 1025 : USERID : UNIX : a:b\r\n"}, 0, "a:b"},
      {"blanks dropped", {"1,2:USERID:UNIX: jo e\t\r x\n"}, 0, "joex"},
      {"bare line feed ends", {"1,2:USERID:UNIX:joe\nmore:after\n"}, 0, "joe"},
      {"binary bytes kept",
       {std::string("1,2:USERID:UNIX:\x01\xff\0z\r\n", 22)},
       0,
       std::string("\x01\xff\0z", 4)},
      {"300-byte field", {"1,2:USERID:UNIX:" + field300, true}, 0, field300.substr(0, 257)},
      {"flood without line end", {"1,2:USERID:UNIX:", false, true}, 0, std::string(257, 'x')},
      {"closed before line end", {"6191 , 23 : USERID : UNIX : joe"}, -1, "joe"},
      {"closed at once", {""}, -1, ""},
  };
  int n = 2;
  for (const auto &c : cases) {
    // Over IPv6 every case meets its server on ::1, one after another.
    for (std::string ip : {"127.0.0." + std::to_string(n++), std::string("::1")}) {
      SCOPED_TRACE(std::string(c.name) + " at " + ip);
      // Already listening when the constructor returns, so the lookup cannot come too early. Its
      // destructor joins the server thread at the end of each round, which lets the next case bind
      // ::1 again.
      FakeIdent server(ip.c_str(), c.script);
      Lookup l = ask_at(ip, 6191, 23, 10);
      EXPECT_EQ(l.result, c.result);
      if (c.result == -1) {
        EXPECT_EQ(l.error, error_proto);
      }
      EXPECT_EQ(l.answer, c.answer);
      EXPECT_LT(l.took, 5.0); // none of these waits for the deadline
      // This must follow the lookup: request() tells the server to stop and joins its thread, so
      // an earlier call could end it before it accepted anything.
      EXPECT_EQ(server.request(), "6191 , 23\r\n");
    }
  }
}

// The request line gives the remote port first, then the local one, in plain decimal, checked at
// both ends of the range. The reply's first field is "x" and not the port pair, and the user is
// still expected from it.
TEST(RemoteinfoFake, RequestNamesBothPorts) {
  struct Case {
    uint16 remote, local;
    const char *line;
  } cases[] = {{65535, 1, "65535 , 1\r\n"}, {0, 0, "0 , 0\r\n"}, {113, 25, "113 , 25\r\n"}};
  for (const auto &c : cases) {
    FakeIdent server("127.0.0.2", {"x:USERID:UNIX:y\r\n"});
    Lookup l = ask_at("127.0.0.2", c.remote, c.local, 10);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.answer, "y");
    EXPECT_EQ(server.request(), c.line);
  }
}

// However the server spends the time, the lookup ends at its deadline.
TEST(RemoteinfoFake, EndsAtItsDeadline) {
  struct Case {
    const char *name;
    const char *ip;
    // The trickle reply has 16 + 100 = 116 bytes, 100 ms apart, and would take about 11.6 seconds.
    // A time-out restarted at each byte would never run out, while one deadline for the whole
    // lookup ends it after 1 second.
    IdentScript script;
    unsigned int timeout;
    // Above the time-out by some slack for a busy machine, yet far below the 10 seconds a flood
    // may last or the 20 a silent server holds on.
    double most; // seconds the lookup may take
    bool asked;  // the request line is checked
  } cases[] = {
      {"silent server", "127.0.0.2", {"", true}, 1, 1.8, true},
      {"silent server over IPv6", "::1", {"", true}, 1, 1.8, true},
      // Every byte comes well within the time-out, the line never ends.
      {"trickle",
       "127.0.0.3",
       {"1,2:USERID:UNIX:" + std::string(100, 'x'), true, false, 0, 100},
       1,
       1.8,
       false},
      // A byte is always ready and the user field never begins: the lookup
      // must stop at its deadline, not when the server tires.
      {"flood, no colon", "127.0.0.4", {"", false, true}, 2, 2.5, true},
      {"flood, one colon", "127.0.0.5", {":", false, true}, 2, 2.5, true},
      {"flood, two colons", "127.0.0.6", {"1,2:USERID", false, true}, 2, 2.5, true},
      {"flood, two colons over IPv6", "::1", {"1,2:USERID", false, true}, 2, 2.5, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeIdent server(c.ip, c.script);
    Lookup l = ask_at(c.ip, 6191, 23, c.timeout);
    EXPECT_EQ(l.result, -1);
    EXPECT_EQ(l.error, error_timeout);
    // The lower bound catches a lookup that reports a time-out before its time is up; 0.05 s is
    // allowed for imprecision, so 1 second must last at least 0.95.
    EXPECT_GE(l.took, c.timeout - 0.05);
    EXPECT_LE(l.took, c.most);
    if (c.asked) {
      EXPECT_EQ(server.request(), "6191 , 23\r\n");
    }
  }
}

TEST(RemoteinfoFake, DeadlineCountsFromTheCallNotTheConnect) {
  // The server's queue is full for 0.3 s, so the client's first SYN is
  // dropped and the connection comes with its retransmission after about
  // a second; the server then says nothing.
  FakeIdent server("127.0.0.3", {"", true, false, 300});
  double start = seconds_now();
  Lookup l = ask_at("127.0.0.3", 6191, 23, 2);
  // Proves that the set-up worked: had the connection been accepted at once, the bounds below
  // would say nothing about where the deadline starts.
  EXPECT_GE(server.accepted_at() - start, 0.8) << "the connect was not slowed down";
  EXPECT_EQ(l.result, -1);
  EXPECT_EQ(l.error, error_timeout);
  EXPECT_GE(l.took, 1.95);
  // With the connection made after about 1 second, a 2-second wait counted from there would end
  // near 3 seconds and miss this bound.
  EXPECT_LE(l.took, 2.7);
}

// Needs port 113 free on both addresses. The refusal must come back as its own error and at once,
// not as a time-out after 10 seconds.
TEST(RemoteinfoFake, NobodyListening) {
  for (const char *ip : {"127.0.0.9", "::1"}) {
    Lookup l = ask_at(ip, 6191, 23, 10);
    EXPECT_EQ(l.result, -1) << ip;
    EXPECT_EQ(l.error, ECONNREFUSED) << ip;
    EXPECT_LT(l.took, 1.0) << ip;
  }
}

// Calls the library directly, because ask() always asks from a loopback address.
TEST(RemoteinfoFake, LocalAddressNotOurs) {
  stralloc sa = {nullptr, 0, 0};
  const char foreign[4] = {static_cast<char>(192), 0, 2, 1};
  EXPECT_EQ(remoteinfo(&sa, loopback, 1, foreign, 2, 5), -1);
  EXPECT_EQ(errno, EADDRNOTAVAIL);
  // The failure comes after the socket was made, so this path too has to close it.
  EXPECT_EQ(open_ident_query(), -1);
  // 2001:db8::1, from the IPv6 range reserved for documentation.
  const char foreign6[16] = {0x20, 0x01, 0x0d, static_cast<char>(0xb8), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0,    0,    1};
  EXPECT_EQ(remoteinfo6(&sa, loopback6, 1, foreign6, 2, 5), -1);
  EXPECT_EQ(errno, EADDRNOTAVAIL);
  EXPECT_EQ(open_ident_query(), -1);
  alloc_free(sa.data);
}

// The real ident server, started inside this test's private network.
class Oidentd : public ::testing::Test {
protected:
  // Starts the daemon and returns once it accepts connections on both addresses. If it never does,
  // the fatal failure skips the test body, but TearDown still runs and ends the child.
  void SetUp() override {
    std::string path = system_program("oidentd");
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The daemon has to stay in the foreground (-i), so that pid_ is the server itself and
      // TearDown can signal and reap it.
      execl(path.c_str(), "oidentd", "-i", "-S", "-q", "-a", "127.0.0.1", "-a", "::1", "-p", "113",
            static_cast<char *>(nullptr));
      // If exec fails, the child must leave without running the test program's exit handlers; the
      // parent then finds nobody listening and fails below.
      _exit(127);
    }
    // 100 tries with 50 ms between them make the 5 seconds named in the message. Each try takes
    // new sockets, since one whose connect failed cannot portably be used again.
    for (int i = 0; i < 100; ++i) {
      int s = socket(AF_INET, SOCK_STREAM, 0), s6 = socket(AF_INET6, SOCK_STREAM, 0);
      bool up = socket_connect4(s, loopback, 113) == 0 && socket_connect6(s6, loopback6, 113) == 0;
      close(s);
      close(s6);
      if (up) return;
      usleep(50000);
    }
    FAIL() << "oidentd did not listen on 127.0.0.1:113 and [::1]:113 within 5 seconds";
  }

  void TearDown() override {
    // With pid_ at -1 after a failed fork, kill would signal every process it is allowed to.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting for the exit, not just sending the signal, frees port 113 before the next test
      // needs it.
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid_ = -1;
};

// The test holds both ends of a connection and asks who owns the client end. The ident server sits
// on the client's side, so the client's port is the remote port of the query and the agent's port
// the local one.
TEST_F(Oidentd, NamesTheOwnerOfOurConnection) {
  Listener agent;
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(socket_connect4(client, loopback, agent.port()), 0);
  char ip[4];
  uint16 client_port;
  // The kernel chose the client's port during connect; this reads it back.
  socket_local4(client, ip, &client_port);
  int conn = agent.accept_one();

  Lookup l = ask(loopback, client_port, agent.port(), 10);
  EXPECT_EQ(l.result, 0) << strerror(l.error);
  // A socket belongs to the effective user that created it, hence geteuid.
  EXPECT_EQ(l.answer, getpwuid(geteuid())->pw_name);

  // A port pair that names no connection gets an error reply.
  l = ask(loopback, static_cast<uint16>(client_port + 1), agent.port(), 10);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.answer, "");

  // The tool asks the same question.
  Result r = run({program("velmo-ident"), "127.0.0.1", std::to_string(client_port), "127.0.0.1",
                  std::to_string(agent.port())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(getpwuid(geteuid())->pw_name) + "\n");
  r = run({program("velmo-ident"), "127.0.0.1", std::to_string(client_port + 1), "127.0.0.1",
           std::to_string(agent.port())});
  // Status 1 sets an answer without a user apart from a failed lookup, which exits with 111.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(r.err, "velmo-ident: 127.0.0.1 answered with an error: NO-USER\n");
  // Both ends stay open until here, because the server can name only a connection that still
  // exists.
  close(conn);
  close(client);
}

TEST_F(Oidentd, NamesTheOwnerOfOurIpv6Connection) {
  Listener agent("::1");
  int client = socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_EQ(socket_connect6(client, loopback6, agent.port()), 0);
  char ip[16];
  uint16 client_port;
  socket_local6(client, ip, &client_port);
  int conn = agent.accept_one();

  Lookup l = ask(loopback6, client_port, agent.port(), 10, true);
  EXPECT_EQ(l.result, 0) << strerror(l.error);
  EXPECT_EQ(l.answer, getpwuid(geteuid())->pw_name);

  l = ask(loopback6, static_cast<uint16>(client_port + 1), agent.port(), 10, true);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.answer, "");

  // An IPv4 lookup names no IPv6 connection.
  l = ask(loopback, client_port, agent.port(), 10);
  EXPECT_EQ(l.result, 0);
  EXPECT_EQ(l.answer, "");

  // The tool asks the same question, in any IPv6 text form.
  Result r = run({program("velmo-ident"), "0:0::1", std::to_string(client_port), "::1",
                  std::to_string(agent.port())});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(getpwuid(geteuid())->pw_name) + "\n");
  r = run({program("velmo-ident"), "::1", std::to_string(client_port + 1), "::1",
           std::to_string(agent.port())});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(r.err, "velmo-ident: ::1 answered with an error: NO-USER\n");
  close(conn);
  close(client);
}

// The owner here is not the account running the test, so a server or library that merely reported
// the current user would fail.
TEST_F(Oidentd, NamesAnotherAccount) {
  if (geteuid() != 0)
    GTEST_SKIP() << "skipped: only root can own a connection as another account here "
                    "(the private network of an ordinary user maps only its own uid)";
  const uid_t other = 65534;
  passwd *pw = getpwuid(other);
  ASSERT_NE(pw, nullptr) << "no account with uid 65534";
  // Copied, because getpwuid returns static storage that a later call may overwrite.
  std::string name = pw->pw_name;

  Listener agent;
  // to_parent carries the client's port up; to_child carries no data, and its closing tells the
  // child that it may exit.
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The client end belongs to the other account.
    close(to_child[1]);
    close(to_parent[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) || setgid(other) || setuid(other)) _exit(1);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (socket_connect4(s, loopback, agent.port()) == -1) _exit(2);
    char ip[4];
    uint16 port;
    // The port goes over as raw bytes, which works because both processes are the same program.
    socket_local4(s, ip, &port);
    (void)!write(to_parent[1], &port, sizeof port);
    char done;
    (void)!read(to_child[0], &done, 1);
    // The forked child must not return into the test framework and run the rest of the tests a
    // second time.
    _exit(0);
  }
  // With this copy closed, the read below gets end of file if the child exits early, and the test
  // fails instead of hanging.
  close(to_parent[1]);
  close(to_child[0]);
  uint16 client_port = 0;
  ASSERT_EQ(read(to_parent[0], &client_port, sizeof client_port),
            static_cast<ssize_t>(sizeof client_port));
  int conn = agent.accept_one();

  Lookup l = ask(loopback, client_port, agent.port(), 10);
  EXPECT_EQ(l.result, 0) << strerror(l.error);
  EXPECT_EQ(l.answer, name);

  // End of file wakes the child from its read. The child closed its own copy of this end,
  // otherwise it would wait for ever. Until now it kept the connection alive for the lookup.
  close(to_child[1]);
  int status;
  waitpid(child, &status, 0);
  // 0 means a normal exit with status 0; the child uses 1 if changing the account failed and 2 if
  // the connect did.
  EXPECT_EQ(status, 0);
  close(to_parent[0]);
  close(conn);
}

// Exit status and output of the tool against scripted servers: a user, an
// error reply, silence, a reply cut short, nobody listening.
TEST(VelmoIdent, AnswersAndFailures) {
  struct Case {
    const char *what;
    IdentScript script; // reply empty and not held: no server at all
    // 0 when a user was named, 1 when the server answered without one (an error reply or an empty
    // user field), 111 when no complete answer came.
    int status;
    // Status 1 still prints an empty line on standard output, while 111 prints nothing there.
    std::string out, err;
  } cases[] = {
      {"user", {"1 , 2 : USERID : UNIX : joe\r\n"}, 0, "joe\n", ""},
      {"colons and blanks in the user", {"1,2:USERID:UNIX: a:b c\n"}, 0, "a:bc\n", ""},
      // The first 257 bytes are the user; the line need not end.
      {"long user",
       {"1,2:USERID:UNIX:" + std::string(300, 'u'), true},
       0,
       std::string(257, 'u') + "\n",
       ""},
      {"error reply",
       {"1 , 2 : ERROR : NO-USER\r\n"},
       1,
       "\n",
       "velmo-ident: 127.0.0.2 answered with an error: NO-USER\n"},
      {"hidden user",
       {"1,2:ERROR:HIDDEN-USER\r\n"},
       1,
       "\n",
       "velmo-ident: 127.0.0.2 answered with an error: HIDDEN-USER\n"},
      {"unknown error",
       {"1 , 2 : ERROR : UNKNOWN-ERROR\r\n"},
       1,
       "\n",
       "velmo-ident: 127.0.0.2 answered with an error: UNKNOWN-ERROR\n"},
      {"error without a token",
       {"1 , 2 : ERROR\r\n"},
       1,
       "\n",
       "velmo-ident: 127.0.0.2 answered with an error: no user named\n"},
      {"user field empty",
       {"1 , 2 : USERID : UNIX :\r\n"},
       1,
       "\n",
       "velmo-ident: 127.0.0.2 answered with an error: no user named\n"},
      {"silence",
       {"", true},
       111,
       "",
       "velmo-ident: fatal: unable to get ident answer from 127.0.0.2: timed out\n"},
      {"cut short",
       {"1 , 2 : USERID : UNIX : jo"},
       111,
       "",
       "velmo-ident: fatal: unable to get ident answer from 127.0.0.2: protocol error\n"},
      {"nobody listening",
       {""},
       111,
       "",
       "velmo-ident: fatal: unable to get ident answer from 127.0.0.2: connection refused\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the if so that it lives until the tool has finished; it stays null for the
    // case with nobody listening.
    std::unique_ptr<FakeIdent> server;
    if (!c.script.reply.empty() || c.script.hold)
      server = std::make_unique<FakeIdent>("127.0.0.2", c.script);
    // One second keeps the silent case short; the other cases end without waiting for it.
    Result r = run({program("velmo-ident"), "-t", "1", "127.0.0.2", "1", "127.0.0.1", "2"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(VelmoIdent, BadUsage) {
  // Expected after mistakes in the options or the number of arguments; a bad value gets a "fatal"
  // message without it.
  const std::string usage =
      "usage: velmo-ident [-t SECONDS] REMOTEIP REMOTEPORT LOCALIP LOCALPORT\n"
      "       velmo-ident -h | --help | --version\n";
  // These endings start with the closing quote, since each case supplies the text up to and
  // including the bad value: "65536" + port gives bad port "65536": not a whole number from 0 to
  // 65535.
  const std::string address = "\": neither an IPv4 address (four numbers from 0 to 255 joined by "
                              "dots) nor an IPv6 address\n";
  // Expected where the bad text has a colon, as in "[::1]"; those without one, as "127..0.1", get
  // the longer message above.
  const std::string address6 = "\": not an IPv6 address\n";
  const std::string port = "\": not a whole number from 0 to 65535\n";
  // The largest case tried, 4294967296, is 2 to the 32nd, one more than a 32-bit unsigned number
  // holds; it must be refused and not wrap to 0.
  const std::string seconds = "\": not a whole number of seconds from 1\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "velmo-ident: too few arguments\n" + usage},
      {{"127.0.0.1", "1", "127.0.0.1"}, "velmo-ident: too few arguments\n" + usage},
      {{"127.0.0.1", "1", "127.0.0.1", "2", "3"}, "velmo-ident: unexpected argument: 3\n" + usage},
      {{"-x", "127.0.0.1", "1", "127.0.0.1", "2"}, "velmo-ident: unknown option: -x\n" + usage},
      {{"--timeout=5", "127.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: unknown option: --timeout=5\n" + usage},
      {{"-t"}, "velmo-ident: missing argument of option -t\n" + usage},
      {{"-t", "5s", "127.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad time-out \"5s" + seconds},
      {{"-t", "0", "127.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad time-out \"0" + seconds},
      {{"-t", "+5", "127.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad time-out \"+5" + seconds},
      {{"-t", "4294967296", "127.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad time-out \"4294967296" + seconds},
      {{"127.0.0", "1", "127.0.0.1", "2"}, "velmo-ident: fatal: bad address \"127.0.0" + address},
      {{"300.0.0.1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad address \"300.0.0.1" + address},
      {{"127.0.0.1", "1", "127.0.0.1x", "2"},
       "velmo-ident: fatal: bad address \"127.0.0.1x" + address},
      {{"127.0.0.1", "1", "1.2.3.4.5", "2"},
       "velmo-ident: fatal: bad address \"1.2.3.4.5" + address},
      {{"127.0.0.1", "1", "127..0.1", "2"}, "velmo-ident: fatal: bad address \"127..0.1" + address},
      {{"::1x", "1", "::1", "2"}, "velmo-ident: fatal: bad address \"::1x" + address6},
      {{"::1", "1", "1::2::3", "2"}, "velmo-ident: fatal: bad address \"1::2::3" + address6},
      {{"[::1]", "1", "::1", "2"}, "velmo-ident: fatal: bad address \"[::1]" + address6},
      {{"::1", "1", "127.0.0.1", "2"},
       "velmo-ident: fatal: bad addresses \"::1\" and \"127.0.0.1\": not of one family\n"},
      {{"127.0.0.1", "1", "::ffff:127.0.0.1", "2"},
       "velmo-ident: fatal: bad addresses \"127.0.0.1\" and \"::ffff:127.0.0.1\": not of one "
       "family\n"},
      {{"127.0.0.1", "65536", "127.0.0.1", "2"}, "velmo-ident: fatal: bad port \"65536" + port},
      {{"127.0.0.1", "1", "127.0.0.1", ""}, "velmo-ident: fatal: bad port \"" + port},
      {{"127.0.0.1", "-1", "127.0.0.1", "2"}, "velmo-ident: fatal: bad port \"-1" + port},
      {{"127.0.0.1", "1", "127.0.0.1", " 2"}, "velmo-ident: fatal: bad port \" 2" + port},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv{program("velmo-ident")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = run(argv);
    // No server is started here: each case must be turned down while the arguments are read, with
    // 100 and not the 111 of a failed lookup.
    EXPECT_EQ(r.status, 100) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

} // namespace
} // namespace velmo::test
