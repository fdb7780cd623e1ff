#include "net/remoteinfo.h"

#include "base/fmt.h"
#include "error/error.h"
#include "io/buffer.h"
#include "net/ident_impl.h"
#include "net/sockaddr_impl.h"
#include "time/clock_impl.h"
#include "time/iopause.h"
#include "time/taia.h"
#include "unix/sys_impl.h"

#include <climits>
#include <unistd.h>

namespace net = velmo::net;

namespace {

struct taia now;
struct taia deadline;

// Waits for the descriptor until the deadline, then moves bytes once. The
// deadline is tested before every wait, whatever the last one reported: a
// peer that always has a byte ready must not hold the lookup past it.
template <short events, typename Move> int step(int fd, Move move) {
  iopause_fd x{fd, events, 0};
  for (;;) {
    velmo::clock::stamp(&now);
    if (taia_less(&deadline, &now)) {
      errno = error_timeout;
      return -1;
    }
    iopause(&x, 1, &deadline, &now);
    if (x.revents) return move();
  }
}

int myread(int fd, char *buf, unsigned int len) {
  return step<IOPAUSE_READ>(fd, [&] { return static_cast<int>(read(fd, buf, len)); });
}

int mywrite(int fd, char *buf, unsigned int len) {
  return step<IOPAUSE_WRITE>(fd, [&] { return static_cast<int>(write(fd, buf, len)); });
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The reply line names the user after its third colon; blanks are never
// part of it. At most 257 bytes are kept, and the line need not end then.
int read_user(buffer *b, stralloc *answer) {
  unsigned int colons = 0;
  for (;;) {
    char ch;
    int r = buffer_get(b, &ch, 1);
    if (r == 0) errno = error_proto;
    if (r != 1) return -1;
    if (blank(ch)) continue;
    if (ch == '\n') return 0;
    if (colons < 3) {
      if (ch == ':') ++colons;
      continue;
    }
    if (!stralloc_append(answer, &ch)) return -1;
    if (answer->length > 256) return 0;
  }
}

} // namespace

int velmo::net::ident(stralloc *answer, const sockaddr *local, const sockaddr *remote,
                      socklen_t len, uint16 remote_port, uint16 local_port, unsigned int timeout) {
  if (!stralloc_copys(answer, "")) return -1;
  velmo::clock::stamp(&now);
  taia_uint(&deadline, timeout);
  taia_add(&deadline, &now, &deadline);

  int fd = open_socket(local->sa_family, SOCK_STREAM);
  if (fd == -1) return -1;
  velmo::sys::Fd guard(fd); // closed on every way out, errno kept
  if (bind(fd, local, len) == -1) return -1;
  int connect_seconds = timeout > INT_MAX ? INT_MAX : static_cast<int>(timeout);
  if (connect_within(fd, remote, len, connect_seconds) == -1) return -1;

  char area[128];
  char port[FMT_ULONG];
  buffer b;
  buffer_init(&b, mywrite, fd, area, sizeof area);
  buffer_put(&b, port, fmt_ulong(port, remote_port));
  buffer_put(&b, " , ", 3);
  buffer_put(&b, port, fmt_ulong(port, local_port));
  buffer_put(&b, "\r\n", 2);
  if (buffer_flush(&b) == -1) return -1;

  buffer_init(&b, myread, fd, area, sizeof area);
  return read_user(&b, answer);
}

int remoteinfo(stralloc *answer, const char remote_ip[4], uint16 remote_port,
               const char local_ip[4], uint16 local_port, unsigned int timeout) {
  sockaddr_in local = net::address4(local_ip, 0), remote = net::address4(remote_ip, 113);
  return net::ident(answer, net::any(&local), net::any(&remote), sizeof local, remote_port,
                    local_port, timeout);
}
