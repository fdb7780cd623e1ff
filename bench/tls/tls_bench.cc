// libvelmo-tls against plain OpenSSL on the same loopback connections and
// the same server (a plain OpenSSL server in a child process):
//   bulk: 16 MB put at once into a substdio with a 16 KB area whose
//         operation is tls_timeoutwrite, against an SSL_write loop of 16 KB
//         pieces on a blocking socket; each round ends with the server's
//         one-byte receipt;
//   handshake: connect, a full handshake without checks, close_notify both
//         ways and free, against the same with SSL_connect and SSL_shutdown
//         on a blocking socket.

#include "io/substdio.h"
#include "tls/tls.h"

#include <benchmark/benchmark.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned int round_bytes = 16 << 20;
constexpr unsigned int piece = 16384;

std::string certfile, keyfile;

void make_identity() {
  char dir[] = "/tmp/velmo-bench-tls.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  certfile = std::string(dir) + "/cert.pem";
  keyfile = std::string(dir) + "/key.pem";
  EVP_PKEY *key = EVP_EC_gen("P-256");
  X509 *cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_NAME *name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("bench.test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  FILE *c = std::fopen(certfile.c_str(), "w");
  FILE *k = std::fopen(keyfile.c_str(), "w");
  PEM_write_X509(c, cert);
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(c);
  std::fclose(k);
}

int listener(unsigned short *port) {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa) || listen(l, 64) ||
      getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len))
    std::abort();
  *port = ntohs(sa.sin_port);
  return l;
}

int dial(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa)) std::abort();
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The server, in a child: for each connection a handshake, then in bulk
// mode rounds of round_bytes answered by one byte, until the client ends.
void serve(int l, bool bulk) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_file(ctx, certfile.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(ctx, keyfile.c_str(), SSL_FILETYPE_PEM);
  std::vector<char> buf(1 << 16);
  for (;;) {
    int fd = accept(l, nullptr, nullptr);
    if (fd == -1) continue;
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      unsigned long got = 0;
      for (;;) {
        int n = SSL_read(ssl, buf.data(), static_cast<int>(buf.size()));
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
        if (bulk && got >= round_bytes) {
          got -= round_bytes;
          SSL_write(ssl, "k", 1);
        }
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
  }
}

struct Server {
  unsigned short port;
  pid_t pid;
  explicit Server(bool bulk) {
    int l = listener(&port);
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM); // ends with the benchmark, however it ends
      serve(l, bulk);
      _exit(0);
    }
    close(l);
  }
  ~Server() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

Server *bulk_server, *handshake_server;

void setup() {
  if (bulk_server) return;
  signal(SIGPIPE, SIG_IGN);
  make_identity();
  bulk_server = new Server(true);
  handshake_server = new Server(false);
}

SSL_CTX *plain_client() {
  static SSL_CTX *ctx;
  if (!ctx) {
    ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
  return ctx;
}

std::vector<char> &data() {
  static std::vector<char> d(round_bytes);
  for (unsigned int i = 0; i < round_bytes; ++i) d[i] = static_cast<char>(i * 131u >> 7);
  return d;
}

int op_write(int fd, char *buf, int len) {
  return tls_timeoutwrite(60, fd, buf, static_cast<unsigned int>(len));
}

void BM_BulkSubstdioTls(benchmark::State &state) {
  setup();
  std::vector<char> &d = data();
  int fd = dial(bulk_server->port);
  if (tls_client_start(60, fd, "bench.test", TLS_VERIFY_NONE, nullptr)) std::abort();
  static char area[piece];
  substdio out = SUBSTDIO_FDBUF(op_write, fd, area, sizeof area);
  for (auto _ : state) {
    // The round is put at once, as a program puts a message it holds:
    // the stream writes it in pieces of its area's size.
    if (substdio_put(&out, d.data(), round_bytes) == -1) std::abort();
    if (substdio_flush(&out) == -1) std::abort();
    char k;
    if (tls_timeoutread(60, fd, &k, 1) != 1) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * round_bytes);
  tls_end(5, fd);
  close(fd);
}

void BM_BulkSslWrite(benchmark::State &state) {
  setup();
  std::vector<char> &d = data();
  int fd = dial(bulk_server->port);
  SSL *ssl = SSL_new(plain_client());
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) std::abort();
  for (auto _ : state) {
    for (unsigned int at = 0; at < round_bytes; at += piece)
      if (SSL_write(ssl, d.data() + at, piece) != static_cast<int>(piece)) std::abort();
    char k;
    if (SSL_read(ssl, &k, 1) != 1) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * round_bytes);
  SSL_shutdown(ssl);
  SSL_free(ssl);
  close(fd);
}

void BM_HandshakeTls(benchmark::State &state) {
  setup();
  for (auto _ : state) {
    int fd = dial(handshake_server->port);
    if (tls_client_start(60, fd, "bench.test", TLS_VERIFY_NONE, nullptr)) std::abort();
    if (tls_end(60, fd)) std::abort();
    close(fd);
  }
}

void BM_HandshakeSsl(benchmark::State &state) {
  setup();
  for (auto _ : state) {
    int fd = dial(handshake_server->port);
    SSL *ssl = SSL_new(plain_client());
    SSL_set_fd(ssl, fd);
    SSL_set_tlsext_host_name(ssl, "bench.test");
    if (SSL_connect(ssl) != 1) std::abort();
    // close_notify both ways, as tls_end does.
    int done = SSL_shutdown(ssl);
    if (done == 0) done = SSL_shutdown(ssl);
    if (done != 1) std::abort();
    SSL_free(ssl);
    close(fd);
  }
}

BENCHMARK(BM_BulkSubstdioTls)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BulkSslWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HandshakeTls)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_HandshakeSsl)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace
