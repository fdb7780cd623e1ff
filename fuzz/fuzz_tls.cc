// The handshake against arbitrary bytes from the peer. The library's end is
// one end of a socket pair; the other holds the input, then its end. Input:
// a control byte (bits 0-1: 0 client without checks, 1 client checking by
// the trust store, 2 client checking by a DANE record, 3 server), then the
// peer's bytes. No input can complete a handshake (the peer never reads
// what the library sends), so every start must fail with a clear error,
// leave no session and give the descriptor its blocking mode back.
#include "error/error.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"
#include "tls/tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string certfile, keyfile;

// A key and a self-signed certificate for the server side, made afresh
// for each run.
void make_identity() {
  char dir[] = "/tmp/velmo-fuzz-tls.XXXXXX";
  check(mkdtemp(dir) != nullptr);
  certfile = std::string(dir) + "/cert.pem";
  keyfile = std::string(dir) + "/key.pem";
  EVP_PKEY *key = EVP_EC_gen("P-256");
  X509 *cert = X509_new();
  check(key && cert);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_NAME *name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("fuzz.test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  check(X509_sign(cert, key, EVP_sha256()) > 0);
  FILE *c = std::fopen(certfile.c_str(), "w");
  FILE *k = std::fopen(keyfile.c_str(), "w");
  check(c && k && PEM_write_X509(c, cert) &&
        PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr));
  std::fclose(c);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  make_identity();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  if (certfile.empty()) make_identity();
  int mode = data[0] & 3;
  int fds[2];
  check(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
  // Room for the whole input and for everything the library sends.
  int room = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  check(write(fds[1], data + 1, size - 1) == static_cast<ssize_t>(size - 1));
  shutdown(fds[1], SHUT_WR);

  stralloc tlsa = {};
  const char record[] = {3, 1, 1, 0, 32};
  check(stralloc_copyb(&tlsa, record, 5));
  for (int i = 0; i < 32; ++i) check(stralloc_append(&tlsa, "\x5a"));
  errno = 0;
  int r = mode == 3 ? tls_server_start(5, fds[0], certfile.c_str(), keyfile.c_str())
                    : tls_client_start(5, fds[0], "fuzz.test", mode, mode == 2 ? &tlsa : nullptr);
  check(r == -1);
  check(errno == error_proto || errno == ECONNRESET || errno == error_pipe);
  check(tls_why()[0] != 0);
  stralloc info = {};
  check(tls_info(fds[0], &info) == -1);
  check(!(fcntl(fds[0], F_GETFL) & O_NONBLOCK));
  alloc_free(tlsa.data);
  close(fds[0]);
  close(fds[1]);
  return 0;
}
