// The client side against openssl s_server: each way of checking the
// server, what passes and what fails with which reason.

#include "tlstest.h"

#include "error/error.h"
#include "support/owned.h"
#include "tls/tls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmo::test {
namespace {

// Starts the servers once for the whole suite, since the cases differ in what the client asks and
// not in server state. The map's key is what Case::server names, and each entry except strict is
// also the name of the certificate presented.
class TlsClient : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const Certs &c = Certs::get();
    servers = new std::map<std::string, std::unique_ptr<SServer>>;
    // Ports are handed out in order: the five certificates take 4431 to 4435 and strict takes
    // 4436.
    unsigned short port = 4431;
    for (const char *name : {"good", "expired", "other", "stranger", "partial"})
      (*servers)[name] = std::make_unique<SServer>(name, port++);
    // One that ends the handshake when the client names another server.
    (*servers)["strict"] = std::make_unique<SServer>(
        "good", port++,
        std::vector<std::string>{"-servername", "mx.test", "-servername_fatal", "-cert2",
                                 c.pem("good"), "-key2", c.key("good")});
  }
  // Deleting the map destroys the SServer objects through their unique_ptrs.
  static void TearDownTestSuite() { delete servers; }
  static std::map<std::string, std::unique_ptr<SServer>> *servers;
};

std::map<std::string, std::unique_ptr<SServer>> *TlsClient::servers;

// One handshake: which server to reach, what the client is told to demand, and the outcome.
struct Case {
  const char *label;
  const char *server;
  const char *host;
  int verify;
  std::string tlsa; // "null" for a null pointer
  // A piece of the text to look for in tls_why(), not the whole message.
  const char *why;  // null: the handshake passes
};

TEST_F(TlsClient, ChecksTheServerAsAsked) {
  const Certs &c = Certs::get();
  // The numbers are usage, selector and matching type: 3 1 1 pins the server's own public key by
  // SHA-256, and 2 0 1 below pins the whole CA certificate.
  std::string ee = tlsa_record(3, 1, 1, c.spki_sha256("good"));
  std::string ee_expired = tlsa_record(3, 1, 1, c.spki_sha256("expired"));
  std::string ee_other = tlsa_record(3, 1, 1, c.spki_sha256("other"));
  std::string ta = tlsa_record(2, 0, 1, c.ca_sha256());
  // As long as a SHA-256 digest, so the record is usable and simply matches nothing. A shorter one
  // would be dropped as unusable and give a different reason.
  std::string wrong(32, 'x');
  std::string spki = c.spki_sha256("good");
  std::string past_end = ee;
  // Read as a two-byte length these say 65535, far more than the 32 bytes of digest that follow.
  past_end[3] = past_end[4] = '\xff';
  // The DANE rows tell three failures apart: a usable record that does not match, records of which
  // none is usable, and data whose lengths do not add up. A null pointer and an empty string also
  // give different reasons. Matching a 3 1 1 record is enough whatever the name, dates or issuer,
  // while 2 0 1 still has the name and dates checked. In the row of unusable records each has its
  // own defect, such as a 20-byte digest, selector 2 or matching type 9.
  const Case cases[] = {
      {"CA, right name", "good", "mx.test", TLS_VERIFY_CA, "null", nullptr},
      {"CA, wrong name", "good", "wrong.test", TLS_VERIFY_CA, "null", "hostname mismatch"},
      {"CA, another's certificate", "other", "mx.test", TLS_VERIFY_CA, "null", "hostname mismatch"},
      {"CA, expired", "expired", "mx.test", TLS_VERIFY_CA, "null", "certificate has expired"},
      {"CA, unknown issuer", "stranger", "mx.test", TLS_VERIFY_CA, "null",
       "unable to get local issuer certificate"},
      {"none, unknown issuer", "stranger", "mx.test", TLS_VERIFY_NONE, "null", nullptr},
      {"none, no name", "expired", "", TLS_VERIFY_NONE, "null", nullptr},
      {"none, the name sent", "strict", "mx.test", TLS_VERIFY_NONE, "null", nullptr},
      {"none, an address is not sent as a name", "strict", "127.0.0.1", TLS_VERIFY_NONE, "null",
       nullptr},
      {"CA, an address is not a name", "good", "127.0.0.1", TLS_VERIFY_CA, "null",
       "IP address mismatch"},
      {"DANE-EE 3 1 1", "good", "mx.test", TLS_VERIFY_DANE, ee, nullptr},
      {"DANE-EE ignores the dates", "expired", "mx.test", TLS_VERIFY_DANE, ee_expired, nullptr},
      {"DANE-EE ignores the name", "other", "mx.test", TLS_VERIFY_DANE, ee_other, nullptr},
      {"DANE-EE ignores the issuer", "stranger", "mx.test", TLS_VERIFY_DANE,
       tlsa_record(3, 1, 1, c.spki_sha256("stranger")), nullptr},
      {"DANE-EE mismatch", "good", "mx.test", TLS_VERIFY_DANE, tlsa_record(3, 1, 1, wrong),
       "no matching DANE TLSA records"},
      {"DANE-EE of another key", "good", "mx.test", TLS_VERIFY_DANE, ee_other,
       "no matching DANE TLSA records"},
      {"DANE-TA 2 0 1", "good", "mx.test", TLS_VERIFY_DANE, ta, nullptr},
      {"DANE-TA checks the name", "good", "wrong.test", TLS_VERIFY_DANE, ta, "hostname mismatch"},
      {"DANE-TA checks the dates", "expired", "mx.test", TLS_VERIFY_DANE, ta,
       "certificate has expired"},
      {"DANE-TA mismatch", "good", "mx.test", TLS_VERIFY_DANE, tlsa_record(2, 0, 1, wrong),
       "no matching DANE TLSA records"},
      {"DANE, one of two matches", "good", "mx.test", TLS_VERIFY_DANE,
       tlsa_record(3, 1, 1, wrong) + ee, nullptr},
      {"DANE, no records", "good", "mx.test", TLS_VERIFY_DANE, "", "no usable TLSA record"},
      {"DANE, null records", "good", "mx.test", TLS_VERIFY_DANE, "null", "no TLSA records"},
      {"DANE, PKIX usages only", "good", "mx.test", TLS_VERIFY_DANE,
       tlsa_record(0, 0, 1, c.ca_sha256()) + tlsa_record(1, 1, 1, c.spki_sha256("good")),
       "no usable TLSA record"},
      {"DANE, records cut short", "good", "mx.test", TLS_VERIFY_DANE, ee.substr(0, 20),
       "cut short"},
      {"DANE, a length past the end", "good", "mx.test", TLS_VERIFY_DANE, past_end, "cut short"},
      {"DANE, unusable records only", "good", "mx.test", TLS_VERIFY_DANE,
       tlsa_record(3, 1, 1, spki.substr(0, 20)) + tlsa_record(3, 2, 1, spki) +
           tlsa_record(3, 1, 9, spki) + tlsa_record(3, 1, 1, "") + tlsa_record(2, 0, 0, "") +
           tlsa_record(3, 0, 0, "junk"),
       "no usable TLSA record"},
      {"DANE-TA that is the leaf", "good", "mx.test", TLS_VERIFY_DANE,
       tlsa_record(2, 0, 1, c.cert_sha256("good")), "no matching DANE TLSA records"},
      {"CA, a wildcard inside a label", "partial", "mx.mail.test", TLS_VERIFY_CA, "null",
       "hostname mismatch"},
      {"DANE-TA, a wildcard inside a label", "partial", "mx.mail.test", TLS_VERIFY_DANE, ta,
       "hostname mismatch"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.label);
    int fd = connect_to((*servers)[k.server]->port());
    ASSERT_NE(fd, -1);
    Sa tlsa;
    // Records are binary and may hold zero bytes, so they are copied by length. For "null" the
    // four letters are copied too, but the call below passes a null pointer instead.
    ASSERT_TRUE(stralloc_copyb(&tlsa, k.tlsa.data(), static_cast<unsigned int>(k.tlsa.size())));
    // Cleared so that an error_proto left from the case before cannot pass for this one.
    errno = 0;
    int r = tls_client_start(10, fd, k.host, k.verify, k.tlsa == "null" ? nullptr : &tlsa);
    if (!k.why) {
      ASSERT_EQ(r, 0) << tls_why();
      // s_server -rev sends each line back reversed.
      EXPECT_EQ(tls_timeoutwrite(10, fd, "hello\n", 6), 6);
      char buf[64];
      int n = tls_timeoutread(10, fd, buf, sizeof buf);
      // n is -1 on failure; cast straight to size_t it would be a huge length, so it becomes an
      // empty string.
      EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "olleh\n") << tls_why();
      Sa info;
      EXPECT_EQ(tls_info(fd, &info), 1);
      std::string text(info.data, info.length);
      // A match at position 0 means the text starts with this; the minor version is left open.
      EXPECT_EQ(text.rfind("version=TLSv1.", 0), 0u) << text;
      EXPECT_NE(text.find(" cipher="), std::string::npos) << text;
      EXPECT_NE(text.find(" bits="), std::string::npos) << text;
      EXPECT_EQ(tls_subject(fd, &info), 1);
      // The certificate named other has its own subject; the remaining servers that reach this
      // branch present mx.test. The std::string makes this a comparison of text and not of
      // pointers.
      EXPECT_EQ(std::string(info.data, info.length),
                std::string("CN=") + (k.server == std::string("other") ? "other.test" : "mx.test"));
      tls_end(2, fd);
    } else {
      EXPECT_EQ(r, -1);
      // A refused certificate and unusable records both count as protocol errors; tls_why() tells
      // them apart.
      EXPECT_EQ(errno, error_proto) << error_str(errno);
      EXPECT_NE(std::string(tls_why()).find(k.why), std::string::npos) << tls_why();
      // No session is left behind.
      Sa info;
      EXPECT_EQ(tls_info(fd, &info), -1);
    }
    Sa info;
    // After success this shows that tls_end removed the session. It must come before close, while
    // the number still belongs to this connection; the descriptor remains the caller's to close.
    EXPECT_EQ(tls_info(fd, &info), -1);
    close(fd);
  }
}

} // namespace
} // namespace velmo::test
