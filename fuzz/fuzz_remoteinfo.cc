// wraps: socket bind _ZN5velmo3net14connect_withinEiPK8sockaddrji
// The ident reply reader against a plain model. The query socket is one end
// of a socket pair; the other end holds the server's reply, then its close.
// Input: a control byte (bits 0-1: 1 no socket, 2 the bind fails, 3 the
// connect fails), the remote and local ports (big-endian), then the reply.
// The lookup must give the model's result, error and user field, send the
// exact request line (nothing when it never connected), and close its
// socket on every path.
#include "error/error.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"
#include "net/remoteinfo.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int given = -1;  // the descriptor handed out as the query socket
int failing = 0; // which step fails: 1 socket, 2 bind, 3 connect

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The user field follows the third colon; blanks are dropped; a line feed
// or the 257th byte of the field ends it; the end of input is a fault.
int model(const std::string &reply, std::string &user) {
  unsigned int colons = 0;
  for (char c : reply) {
    if (blank(c)) continue;
    if (c == '\n') return 0;
    if (colons < 3) {
      colons += c == ':';
      continue;
    }
    user += c;
    if (user.size() > 256) return 0;
  }
  return -1;
}

} // namespace

// The socket, bind and connect steps of the lookup; everything else in
// the program keeps the real socket and bind.
bool faking = false;

extern "C" int __real_socket(int, int, int);
extern "C" int __wrap_socket(int domain, int type, int protocol) {
  if (!faking) return __real_socket(domain, type, protocol);
  check(domain == AF_INET && (type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) == SOCK_STREAM);
  if (failing == 1) {
    errno = EMFILE;
    return -1;
  }
  if (type & SOCK_NONBLOCK) check(fcntl(given, F_SETFL, O_NONBLOCK) == 0);
  return given;
}

extern "C" int __real_bind(int, const sockaddr *, socklen_t);
extern "C" int __wrap_bind(int fd, const sockaddr *sa, socklen_t len) {
  if (!faking) return __real_bind(fd, sa, len);
  const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
  check(fd == given && in->sin_port == 0);
  if (failing == 2) {
    errno = EADDRNOTAVAIL;
    return -1;
  }
  return 0;
}

// velmo::net::connect_within
extern "C" int __wrap__ZN5velmo3net14connect_withinEiPK8sockaddrji(int fd, const sockaddr *sa,
                                                                   socklen_t, int) {
  const auto *in = reinterpret_cast<const sockaddr_in *>(sa);
  check(fd == given && ntohs(in->sin_port) == 113);
  if (failing == 3) {
    errno = ECONNREFUSED;
    return -1;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5 || size > 16384) return 0;
  failing = data[0] & 3;
  uint16_t remote = static_cast<uint16_t>(data[1] << 8 | data[2]);
  uint16_t local = static_cast<uint16_t>(data[3] << 8 | data[4]);
  std::string reply(reinterpret_cast<const char *>(data + 5), size - 5);

  int pair[2];
  check(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  given = pair[0];
  check(write(pair[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()));
  check(shutdown(pair[1], SHUT_WR) == 0);

  stralloc answer = {};
  check(stralloc_copys(&answer, "left over") != 0);
  const char ip[4] = {127, 0, 0, 1};
  errno = 0;
  faking = true;
  int r = remoteinfo(&answer, ip, remote, ip, local, 60);
  int e = errno;
  faking = false;

  std::string user;
  if (failing == 1) {
    check(r == -1 && e == EMFILE);
    close(pair[0]);
  } else {
    check(fcntl(pair[0], F_GETFD) == -1 && errno == EBADF); // closed on every path
    if (failing) {
      check(r == -1 && e == (failing == 2 ? EADDRNOTAVAIL : ECONNREFUSED));
    } else {
      int want = model(reply, user);
      check(r == want);
      if (want == -1) check(e == error_proto);
      check(std::string(answer.data, answer.length) == user);
    }
  }
  // What the server was sent: the request line, once connected.
  std::string request;
  char buf[256];
  ssize_t n;
  while ((n = recv(pair[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) request.append(buf, n);
  std::string line = std::to_string(remote) + " , " + std::to_string(local) + "\r\n";
  check(request == (failing ? "" : line));
  close(pair[1]);
  alloc_free(answer.data);
  return 0;
}
