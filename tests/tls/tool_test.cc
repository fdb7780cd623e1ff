// velmo-tls probe against a small scripted SMTP server that switches to
// TLS with the library.

#include "tlstest.h"

#include "../dns/dnstest.h"
#include "../net/peer.h"
#include "tls/tls.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {
namespace {

// Reads one line in clear, byte by byte, so nothing past it is taken.
std::string clear_line(int fd) {
  // End of file or an error also ends the loop, so the result may be empty or lack its newline.
  // The limit of 1000 bytes bounds a client that never sends one.
  std::string line;
  char c;
  while (line.size() < 1000 && read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

// For the forked server only: a short write ends the process. The script uses a different exit
// status for most kinds of failure, so the status the parent collects points to the step that went
// wrong.
void say(int fd, const std::string &s) {
  if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) _exit(3);
}

// The counterpart of clear_line once TLS is up. Each byte may take up to 10 seconds; a timeout, an
// error or a closed connection ends the line early.
std::string secure_line(int fd) {
  std::string line;
  char c;
  while (line.size() < 1000 && tls_timeoutread(10, fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

// A scripted SMTP server for one connection, in a child: the greeting (of
// two lines), ehlo as the reply to EHLO (the connection closed instead
// when ehlo is empty), go as the reply to STARTTLS (none when go is
// empty), then TLS with cert; inside, EHLO gets 250 and QUIT 221. The
// child exits 0 unless the client said something unexpected.
pid_t smtp_server(Listener &l, const char *cert, const std::string &ehlo, const std::string &go) {
  // The parent returns at once and can start the client while the child waits in accept. Every
  // path in the child ends in _exit, so it never falls back into the test runner's code.
  pid_t pid = fork();
  if (pid) return pid;
  int fd = l.accept_one();
  if (fd == -1) _exit(2);
  say(fd, "220-mx.test ESMTP\r\n220 ready\r\n");
  if (clear_line(fd).rfind("EHLO ", 0) != 0) _exit(4);
  if (ehlo.empty()) _exit(0);
  say(fd, ehlo);
  // Waits for the client's next line or its close before exiting, so that the connection is still
  // open while the client reads the EHLO reply. What the client sends here is not checked.
  if (go.empty()) {
    clear_line(fd);
    _exit(0);
  }
  if (clear_line(fd) != "STARTTLS\r\n") _exit(5);
  say(fd, go);
  // A failed handshake counts as success for the child, because several cases expect the client to
  // reject the certificate or stop after the STARTTLS reply. The client's own status and output
  // decide those cases.
  if (tls_server_start(10, fd, Certs::get().pem(cert).c_str(), Certs::get().key(cert).c_str()))
    _exit(0); // the client refused or gave up
  // A connection closed without QUIT yields an empty line and ends in status 6; ten EHLO lines
  // without a QUIT end in 8.
  for (int i = 0; i < 10; ++i) {
    std::string line = secure_line(fd);
    if (line.rfind("EHLO ", 0) == 0) {
      if (tls_timeoutwrite(10, fd, "250 mx.test\r\n", 13) != 13) _exit(7);
    } else if (line == "QUIT\r\n") {
      if (tls_timeoutwrite(10, fd, "221 bye\r\n", 9) != 9) _exit(7);
      tls_end(10, fd);
      _exit(0);
    } else {
      _exit(6);
    }
  }
  _exit(8);
}

// The server is reached at the address given with -c, while mx.test is the name its certificate
// has to match. The "wrong name" case also offers starttls in lower case on the last of three
// lines and still has to reach the certificate check, so the keyword must be found in either case
// and at any place in the reply.
TEST(VelmoTls, ProbesStarttls) {
  struct Case {
    const char *label;
    const char *cert;
    std::string ehlo;  // the EHLO reply
    std::string go;    // the STARTTLS reply
    const char *check; // -v
    int status;
    // Each string must occur somewhere in standard output, in any order. An empty list leaves the
    // exit status as the only check, as for the connection closed before the EHLO reply.
    std::vector<std::string> shown;
  } cases[] = {
      {"verified",
       "good",
       "250-mx.test\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n",
       "ca",
       0,
       {"tls: version=TLSv1.", " cipher=", " bits=", "subject: CN=mx.test\n",
        "result: verified by the trust store\n"}},
      {"unknown issuer",
       "stranger",
       "250-mx.test\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n",
       "ca",
       1,
       {"result: not verified: ", "self-signed certificate in certificate chain"}},
      {"wrong name",
       "other",
       "250-mx.test\r\n250-PIPELINING\r\n250 starttls\r\n",
       "220 go ahead\r\n",
       "ca",
       1,
       {"result: not verified: ", "hostname mismatch"}},
      {"not checked",
       "stranger",
       "250-mx.test\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n",
       "none",
       0,
       {"subject: CN=mx.test\n", "result: not checked\n"}},
      {"plaintext after the reply",
       "good",
       "250-mx.test\r\n250 STARTTLS\r\n",
       "220 go ahead\r\n250 injected\r\n",
       "ca",
       1,
       {"result: refused: plaintext after the STARTTLS reply\n"}},
      {"STARTTLS refused",
       "good",
       "250-mx.test\r\n250 STARTTLS\r\n",
       "454 4.7.0 TLS not available\r\n",
       "ca",
       1,
       {"result: refused: the server refused STARTTLS\n"}},
      {"closed before the EHLO reply", "good", "", "", "ca", 111, {}},
      {"no STARTTLS",
       "good",
       "250-mx.test\r\n250 SIZE 1000\r\n",
       "",
       "ca",
       1,
       {"result: refused: the server offers no STARTTLS\n"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.label);
    // A new listener for each case, so no connection left over from one case can reach the next.
    Listener l;
    pid_t server = smtp_server(l, k.cert, k.ehlo, k.go);
    Result r = run({program("velmo-tls"), "probe", "-v", k.check, "-t", "10", "-c", "127.0.0.1",
                    "mx.test", std::to_string(l.port())});
    EXPECT_EQ(r.status, k.status) << r.out << r.err;
    for (const std::string &s : k.shown) EXPECT_NE(r.out.find(s), std::string::npos) << r.out;
    int status;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    // Compares the whole wait status, so a child killed by a signal fails here as well as one that
    // exits non-zero.
    EXPECT_EQ(status, 0);
  }
}

// The example program of examples/tls: STARTTLS with a DANE record.
TEST(StarttlsExample, TalksThroughTlsCheckedByDane) {
  const Certs &c = Certs::get();
  std::string hex;
  // The unsigned type matters: a signed byte of 0x80 or more would shift to a negative index. The
  // byte 0xa7 gives digits[10] and digits[7], "a7", and the 32 bytes of the digest become 64
  // characters.
  for (unsigned char b : c.spki_sha256("good")) {
    const char *digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // Both records are well formed and 64 digits long; only the first carries the digest of the
  // server's key. A mismatch must end the example with 111, where the probe command uses 1.
  struct Case {
    std::string record;
    int status;
    const char *shown;
  } cases[] = {
      {"3 1 1 " + hex, 0, "version=TLSv1."},
      {"3 1 1 " + std::string(64, '0'), 111, "no matching DANE TLSA records"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.record);
    Listener l;
    pid_t server = smtp_server(l, "good", "250-mx.test\r\n250 STARTTLS\r\n", "220 go\r\n");
    Result r = run(
        {program("starttls_example"), "mx.test", "127.0.0.1", std::to_string(l.port()), k.record});
    EXPECT_EQ(r.status, k.status) << r.out << r.err;
    // Searches both streams together, so the test does not depend on which one carries the
    // message.
    EXPECT_NE((r.out + r.err).find(k.shown), std::string::npos) << r.out << r.err;
    int status;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    EXPECT_EQ(status, 0);
  }
}

// DANE through the library's TLSA lookup, against unbound validating
// sig.test (signed here) beside plain.test (not signed): records count only
// when the lookup was authenticated.
TEST(VelmoTls, DaneUsesOnlyAuthenticatedRecords) {
  const Certs &c = Certs::get();
  std::string hex;
  for (unsigned char b : c.spki_sha256("good")) {
    const char *digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // Fixed, unlike in the other tests, because the port is part of the TLSA owner names and the
  // zones are written before any listener exists.
  const unsigned short port = 2526;
  const std::string owner = "_2526._tcp.";
  dnstest::Unbound dns("127.0.0.2",
                       {{"sig.test",
                         owner + "mx IN TLSA 3 1 1 " + hex + "\n" + owner + "bad IN TLSA 3 1 1 " +
                             std::string(64, '0') + "\nnone IN A 192.0.2.1\n",
                         true},
                        {"plain.test", owner + "mx IN TLSA 3 1 1 " + hex + "\n"}});
  struct Case {
    const char *host;
    // False where the probe has to give up after the lookup. No server is started then, since its
    // child would wait in accept for a client that never comes.
    bool connects;
    int status;
    const char *shown;
  } cases[] = {
      {"mx.sig.test", true, 0, "result: verified by DANE\n"},
      {"bad.sig.test", true, 1, "no matching DANE TLSA records"},
      {"none.sig.test", false, 1, "result: not verified: no TLSA records\n"},
      {"mx.plain.test", false, 1, "result: not verified: the TLSA lookup was not authenticated\n"},
  };
  // With trust-ad the resolver keeps the nameserver's mark that an answer was validated, which is
  // what separates sig.test from plain.test.
  std::string conf = "nameserver 127.0.0.2\noptions trust-ad\n";
  for (const Case &k : cases) {
    SCOPED_TRACE(k.host);
    Listener l("127.0.0.1", port);
    pid_t server =
        k.connects ? smtp_server(l, "good", "250-mx.test\r\n250 STARTTLS\r\n", "220 go\r\n") : -1;
    // The changed resolver configuration stays in the child. Only a string comes back, so status
    // and output are joined as "1|result: ..." and split at the first bar; later bars in the
    // output do no harm.
    std::string r = dnstest::in_child([&] {
      dnstest::resolv_conf(&conf);
      Result p = run({program("velmo-tls"), "probe", "-v", "dane", "-t", "10", "-c", "127.0.0.1",
                      k.host, std::to_string(port)});
      return std::to_string(p.status) + "|" + p.out + p.err;
    });
    EXPECT_EQ(r.substr(0, r.find('|')), std::to_string(k.status)) << r;
    EXPECT_NE(r.find(k.shown), std::string::npos) << r;
    if (server > 0) {
      int status;
      ASSERT_EQ(waitpid(server, &status, 0), server);
      EXPECT_EQ(status, 0);
    }
  }
}

// Taking the port from a real listener gives a number that was free a moment ago, so the
// connection is refused rather than answered by some other service. The second half checks that an
// unknown -v value is a usage error, 100, and not a temporary failure, 111.
TEST(VelmoTls, NoServerIsTemporary) {
  Listener l;
  unsigned short port = l.port();
  close(l.fd()); // nobody listens there now
  Result r = run({program("velmo-tls"), "probe", "-t", "5", "127.0.0.1", std::to_string(port)});
  EXPECT_EQ(r.status, 111) << r.out << r.err;
  EXPECT_NE(r.err.find("velmo-tls: fatal: unable to connect to 127.0.0.1"), std::string::npos)
      << r.err;
  Result u = run({program("velmo-tls"), "probe", "-v", "pkix", "mx.test", "25"});
  EXPECT_EQ(u.status, 100) << u.err;
}

} // namespace
} // namespace velmo::test
