// velmo-ident: asks an ident server who owns a TCP connection, exactly as
// the agent asks. The arguments, output and exit statuses are in
// velmo-ident(1).

#include "base/ip6.h"
#include "base/str.h"
#include "mem/stralloc.h"
#include "base/fmt.h"
#include "error/error.h"
#include "net/socket.h"
#include "net/timeout.h"
#include "tools/tool_impl.h"
#include "unix/subgetopt.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-ident",
    "usage: velmo-ident [-t SECONDS] REMOTEIP REMOTEPORT LOCALIP LOCALPORT\n"
    "       velmo-ident -h | --help | --version\n",
    "Asks the ident server on port 113 of REMOTEIP which user owns the remote end of\n"
    "the TCP connection REMOTEIP:REMOTEPORT <-> LOCALIP:LOCALPORT and prints the user.\n"
    "REMOTEIP and LOCALIP are both IPv4 (dotted quads) or both IPv6 addresses.\n"
    "-t SECONDS: give up after this long (a whole number, at least 1; default 30).\n"
    "\n"
    "Exit 0 a user was named, 1 the server answered with an error, 100 bad usage,\n"
    "111 no answer (time-out, refused, cut short).\n"};

stralloc answer, token, type;

// The exchange as remoteinfo makes it: from the local address of the
// connection asked about, to port 113, the query, then one reply line read
// under one deadline. Made here rather than by remoteinfo because an error
// reply's token (NO-USER, HIDDEN-USER, ...), which remoteinfo drops, is
// what an operator needs to see. 0 with the user field in answer, or with
// the token in token when the reply is an error; -1 with errno.
int ask(bool six, const char *remote_ip, uint16 remote_port, const char *local_ip,
        uint16 local_port, unsigned long timeout) {
  if (!stralloc_copys(&answer, "") || !stralloc_copys(&token, "") || !stralloc_copys(&type, ""))
    return -1;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  double deadline = static_cast<double>(start.tv_sec) + static_cast<double>(start.tv_nsec) / 1e9 +
                    static_cast<double>(timeout);
  int fd = six ? socket_tcp6() : socket_tcp();
  if (fd == -1) return -1;
  struct Closer {
    int fd;
    ~Closer() {
      int e = errno;
      close(fd);
      errno = e;
    }
  } closer{fd};
  int seconds = timeout > 2147483647UL ? 2147483647 : static_cast<int>(timeout);
  if ((six ? socket_bind6(fd, local_ip, 0) : socket_bind4(fd, local_ip, 0)) == -1) return -1;
  if ((six ? timeoutconn6(fd, remote_ip, 113, seconds)
           : timeoutconn(fd, remote_ip, 113, seconds)) == -1)
    return -1;

  // Waits for fd until the deadline; false with error_timeout after it.
  auto ready = [&](short events) {
    for (;;) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      double left =
          deadline - static_cast<double>(now.tv_sec) - static_cast<double>(now.tv_nsec) / 1e9;
      if (left <= 0) {
        errno = error_timeout;
        return false;
      }
      pollfd x = {fd, events, 0};
      int ms = left > 1e6 ? 1000000000 : static_cast<int>(left * 1000) + 1;
      int r = poll(&x, 1, ms);
      if (r > 0) return true;
      if (r == -1 && errno != error_intr) return false;
    }
  };
  char query[2 * FMT_ULONG + 5];
  unsigned int n = fmt_ulong(query, remote_port);
  n += fmt_str(query + n, " , ");
  n += fmt_ulong(query + n, local_port);
  n += fmt_str(query + n, "\r\n");
  for (unsigned int done = 0; done < n;) {
    if (!ready(POLLOUT)) return -1;
    ssize_t w = write(fd, query + done, n - done);
    if (w == -1 && errno != error_intr && errno != error_again) return -1;
    if (w > 0) done += static_cast<unsigned int>(w);
  }

  // As remoteinfo reads it: blanks are never part of a field, the user is
  // all after the third colon, at most 257 bytes of it, and the line need
  // not end then. The reply type sits after the first colon and an error's
  // token after the second.
  unsigned int colons = 0;
  for (;;) {
    char ch;
    if (!ready(POLLIN)) return -1;
    ssize_t r = read(fd, &ch, 1);
    if (r == -1 && (errno == error_intr || errno == error_again)) continue;
    if (r == 0) errno = error_proto;
    if (r != 1) return -1;
    if (ch == ' ' || ch == '\t' || ch == '\r') continue;
    if (ch == '\n') break;
    if (colons < 3 && ch == ':') {
      ++colons;
      continue;
    }
    stralloc *field = colons == 1 ? &type : colons == 2 ? &token : colons == 3 ? &answer : nullptr;
    if (field && !stralloc_append(field, &ch)) return -1;
    if (answer.length > 256) break;
  }
  bool error_reply = type.length == 5 && !str_diffn(type.data, "ERROR", 5);
  if (!error_reply) token.length = 0;
  return 0;
}

// An IPv4 or IPv6 address and nothing else; true for IPv6. Text with a
// colon is judged as IPv6 when it is refused.
bool scan_ip(const char *s, char ip[16]) {
  if (scan_ip4(s, ip)) return false;
  if (!s[str_chr(s, ':')])
    die(permanent, "bad address \"", s,
        "\": neither an IPv4 address (four numbers from 0 to 255 joined by dots) nor an IPv6 "
        "address");
  unsigned int n = ip6_scan(s, ip);
  if (!n || s[n]) die(permanent, "bad address \"", s, "\": not an IPv6 address");
  return true;
}

uint16 scan_port(const char *s) {
  unsigned long u;
  if (!scan_number(s, 0, 65535, &u))
    die(permanent, "bad port \"", s, "\": not a whole number from 0 to 65535");
  return static_cast<uint16>(u);
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  unsigned long timeout = 30;
  while (int c = option(argc, argv, "t:")) {
    (void)c; // only -t
    if (!scan_number(subgetoptarg, 1, 4294967295UL, &timeout))
      die(permanent, "bad time-out \"", subgetoptarg, "\": not a whole number of seconds from 1");
  }
  operands(argc, argv, subgetoptind, 4, 4);
  argv += subgetoptind;

  char remote_ip[16], local_ip[16];
  bool six = scan_ip(argv[0], remote_ip);
  uint16 remote_port = scan_port(argv[1]);
  if (scan_ip(argv[2], local_ip) != six)
    die(permanent, "bad addresses \"", argv[0], "\" and \"", argv[2], "\": not of one family");
  uint16 local_port = scan_port(argv[3]);

  if (ask(six, remote_ip, remote_port, local_ip, local_port, timeout) == -1)
    die_sys(temporary, "unable to get ident answer from ", argv[0]);
  out(answer.data, answer.length);
  out("\n", 1);
  flush();
  if (answer.length) return done;
  if (token.length) {
    if (!stralloc_0(&token)) die_nomem();
    warn(argv[0], " answered with an error: ", token.data);
  } else {
    warn(argv[0], " answered with an error: no user named");
  }
  return nothing;
}
