#ifndef VELMO_TESTS_TLS_TLSTEST_H
#define VELMO_TESTS_TLS_TLSTEST_H

// Certificates made at test time with the openssl command, and openssl
// peers started as processes, for the TLS tests (inside the test's private
// network, see tests/net/netns.h).

#include "support/process.h"

#include <string>
#include <vector>

namespace velmo::test {

// A CA (ca.pem, the default trust store of this process through
// SSL_CERT_FILE), and for each of "good" (mx.test), "expired" (mx.test,
// out of date), "other" (other.test) and "stranger" (mx.test, from a CA
// nobody trusts), and "partial" (m*.mail.test, a wildcard inside a label):
// NAME.pem (the certificate, then its CA's), NAME.key.
// Made once per process.
class Certs {
public:
  static const Certs &get();
  std::string pem(const std::string &name) const { return dir_ / (name + ".pem"); }
  std::string key(const std::string &name) const { return dir_ / (name + ".key"); }
  // The SHA-256 of the DER public key of NAME's certificate, and of the
  // whole DER certificate of the CA, in bytes.
  std::string spki_sha256(const std::string &name) const;
  std::string ca_sha256() const;
  // The SHA-256 of NAME's whole DER certificate (the leaf alone).
  std::string cert_sha256(const std::string &name) const;
  const std::string &dir() const { return dir_.path(); }

private:
  Certs();
  TempDir dir_;
};

// A TLSA record in the form tls_client_start takes.
std::string tlsa_record(int usage, int selector, int matching, const std::string &data);

// A program run in the background until the object goes (SIGTERM, then
// waited for); its standard output and error go to a file.
class Background {
public:
  Background(const std::vector<std::string> &argv, const std::string &log,
             const std::string &input_file = "/dev/null");
  ~Background();
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  int pid() const { return pid_; }

private:
  int pid_;
};

// openssl s_server on 127.0.0.1:port with NAME's certificate and key,
// sending each line back reversed; ready to accept when made. extra: more
// of s_server's options.
class SServer {
public:
  SServer(const std::string &name, unsigned short port, const std::vector<std::string> &extra = {});
  unsigned short port() const { return port_; }

private:
  unsigned short port_;
  Background proc_;
};

// A TCP connection to 127.0.0.1:port (blocking), or -1.
int connect_to(unsigned short port);
// A connected pair of loopback TCP sockets.
void tcp_pair(int fds[2]);

} // namespace velmo::test

#endif
