/*
 * Creates throwaway certificates with the openssl command and starts the peers that the TLS tests
 * talk to. A global test environment calls Certs::get() before the first test; that runs one shell
 * script in a temporary directory and points OpenSSL's trust variables at the result. The digest
 * methods later run openssl again on the same files. SServer builds a command line from them, lets
 * Background fork and exec it, and polls with connect_to until the port answers.
 */
#include "tlstest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace velmo::test {

namespace {

// With -e the shell stops at the first failing command, though in a pipeline only the last
// command's status counts. A failure ends the whole test process, not just one test.
std::string sh(const std::string &script, const std::string &cwd) {
  RunOptions o;
  o.cwd = cwd;
  Result r = run({"/bin/sh", "-ec", script}, o);
  if (r.status != 0) {
    std::fprintf(stderr, "openssl is needed for the TLS tests (apt-get install openssl):\n%s\n%s",
                 script.c_str(), r.err.c_str());
    std::exit(1);
  }
  return r.out;
}

// Made before any test, so that every process the tests fork finds them
// and the trust store of this one is set before OpenSSL reads it.
class MakeCerts : public ::testing::Environment {
public:
  void SetUp() override { Certs::get(); }
};

// The initializer runs during static initialization, so the environment is registered before the
// tests run. GoogleTest takes ownership of the object.
[[maybe_unused]] auto *registered = ::testing::AddGlobalTestEnvironment(new MakeCerts);

} // namespace

// Order matters in the script: both CAs must exist before leaf signs with their keys. A lifetime
// of -1 days gives "expired" an end date already in the past.
Certs::Certs() {
  // Elliptic-curve keys: quick to make, and what a handshake of today uses.
  sh(R"(
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
ca() {
  key $1.key
  openssl req -x509 -new -key $1.key -subj "/CN=$2" -days 30 -out $1.pem \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
leaf() { # name cn ca days
  key $1.key
  openssl req -new -key $1.key -subj "/CN=$2" -out $1.csr
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n' "$2" > $1.ext
  openssl x509 -req -in $1.csr -CA $3.pem -CAkey $3.key -CAcreateserial -days $4 \
    -extfile $1.ext -out $1.crt 2>/dev/null
  cat $1.crt $3.pem > $1.pem
}
ca ca "Test CA"
ca ca2 "Stranger CA"
leaf good mx.test ca 30
leaf expired mx.test ca -1
leaf other other.test ca 30
leaf stranger mx.test ca2 30
leaf partial 'm*.mail.test' ca 30
)",
     dir_.path());
  setenv("SSL_CERT_FILE", (dir_ / "ca.pem").c_str(), 1);
  // Directory lookups go by hashed file names, which the script does not create, so this keeps the
  // system's own CAs out of the trust store.
  setenv("SSL_CERT_DIR", dir_.path().c_str(), 1);
}

const Certs &Certs::get() {
  // Never deleted, so the references handed out stay valid until the process ends.
  static Certs *certs = new Certs;
  return *certs;
}

// The result is raw bytes and may contain NUL, so callers must go by its size. The name is pasted
// unquoted into the script and has to be a plain word such as good.
std::string Certs::spki_sha256(const std::string &name) const {
  return sh("openssl x509 -in " + name +
                ".crt -pubkey -noout | openssl pkey -pubin -outform DER | "
                "openssl dgst -sha256 -binary",
            dir_.path());
}

std::string Certs::cert_sha256(const std::string &name) const {
  return sh("openssl x509 -in " + name + ".crt -outform DER | openssl dgst -sha256 -binary",
            dir_.path());
}

std::string Certs::ca_sha256() const {
  return sh("openssl x509 -in ca.pem -outform DER | openssl dgst -sha256 -binary", dir_.path());
}

// Three single bytes, then the data length in two bytes, high byte first: 32 bytes of data give 0
// and 32, 300 give 1 and 44. Longer data than 65535 bytes does not fit the length.
std::string tlsa_record(int usage, int selector, int matching, const std::string &data) {
  std::string r;
  r += static_cast<char>(usage);
  r += static_cast<char>(selector);
  r += static_cast<char>(matching);
  r += static_cast<char>(data.size() >> 8);
  r += static_cast<char>(data.size() & 255);
  return r + data;
}

Background::Background(const std::vector<std::string> &argv, const std::string &log,
                       const std::string &input_file) {
  pid_ = fork();
  if (pid_ == 0) {
    int in = open(input_file.c_str(), O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit keeps the child from running the exit handlers it
    // inherited from the test runner.
    _exit(127);
  }
}

Background::~Background() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}

int connect_to(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) return fd;
  close(fd);
  return -1;
}

namespace {

std::vector<std::string> s_server(const std::string &name, unsigned short port,
                                  const std::vector<std::string> &extra) {
  std::vector<std::string> argv{"openssl", "s_server",
                                "-accept", "127.0.0.1:" + std::to_string(port),
                                "-cert",   Certs::get().pem(name),
                                "-key",    Certs::get().key(name),
                                "-rev",    "-quiet"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

} // namespace

SServer::SServer(const std::string &name, unsigned short port,
                 const std::vector<std::string> &extra)
    : port_(port), proc_(s_server(name, port, extra),
                         Certs::get().dir() + "/s_server." + std::to_string(port) + ".log") {
  // Ready when it accepts a connection; 10 s at most.
  for (int i = 0; i < 200; ++i) {
    // The probe is a real connection: the server sees it open and close before the test's own one
    // arrives.
    int fd = connect_to(port);
    if (fd != -1) {
      close(fd);
      return;
    }
    timespec ts{0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  ADD_FAILURE() << "openssl s_server did not start on port " << port;
}

void tcp_pair(int fds[2]) {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // The port stays 0, so bind picks a free one and getsockname reads it back for connect. The
  // connect completes through the listen backlog, which is why one thread can call it before
  // accept.
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(l, 1), 0);
  ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len), 0);
  fds[0] = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(fds[0], reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  fds[1] = accept(l, nullptr, nullptr);
  close(l);
}

} // namespace velmo::test
