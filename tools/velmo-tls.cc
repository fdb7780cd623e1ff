// velmo-tls: probes a mail server's STARTTLS the way the agent uses it.
// The arguments, output and exit statuses are in velmo-tls(1).

#include "base/case.h"
#include "base/str.h"
#include "dns/dns.h"
#include "error/error.h"
#include "io/buffer.h"
#include "mem/stralloc.h"
#include "net/socket.h"
#include "net/timeout.h"
#include "tls/tls.h"
#include "tools/tool_impl.h"
#include "unix/subgetopt.h"

#include <unistd.h>

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-tls",
    "usage: velmo-tls probe [-v none|ca|dane] [-c ADDRESS] [-t SECONDS] HOST PORT\n"
    "       velmo-tls -h | --help | --version\n",
    "probe: connects to HOST (or to the IPv4 ADDRESS given with -c), speaks SMTP up\n"
    "to STARTTLS, completes the TLS handshake and prints the protocol, the cipher,\n"
    "the server certificate's subject and the result of the check:\n"
    "-v none: no check (the handshake alone); -v ca (the default): the system's\n"
    "trust store, and the certificate must name HOST; -v dane: the TLSA records of\n"
    "_PORT._tcp.HOST, used only when the lookup was authenticated.\n"
    "-t SECONDS: the time-out of each step (a whole number, at least 1; default 30).\n"
    "\n"
    "Exit 0 verified (with -v none: the handshake completed), 1 not verified or\n"
    "refused (no STARTTLS, plaintext after its reply), 100 bad usage, 111 no\n"
    "connection, a time-out or a failed lookup.\n"};

// In seconds; probe replaces it from -t before any network step. It bounds the connect, each
// buffered read or write, the handshake and the closing tls_end.
int timeout = 30;
// Set once the handshake has succeeded; from then on plain_read and plain_write go through TLS.
bool secure = false;

// The choice is made at each call, so netin and netout, set up once before STARTTLS, carry on over
// TLS without being set up again.
int plain_read(int fd, char *buf, unsigned int len) {
  return secure ? tls_timeoutread(timeout, fd, buf, len) : timeoutread(timeout, fd, buf, len);
}
int plain_write(int fd, char *buf, unsigned int len) {
  return secure ? tls_timeoutwrite(timeout, fd, buf, len) : timeoutwrite(timeout, fd, buf, len);
}

char inspace[1024], outspace[512];
buffer netin, netout;
// line holds the line being read and reply the whole last reply. get_reply overwrites both, so
// offers_starttls must run before the next get_reply.
stralloc line, reply, text;

void send(const char *cmd) {
  // One write for the whole line, so it travels in one TLS record.
  if (buffer_puts(&netout, cmd) == -1 || buffer_puts(&netout, "\r\n") == -1 ||
      buffer_flush(&netout) == -1)
    die_sys(temporary, "unable to send ", cmd);
}

// One reply, continuation lines included; its code.
unsigned int get_reply(const char *after) {
  if (!stralloc_copys(&reply, "")) die_nomem();
  for (int lines = 0; lines < 1000; ++lines) {
    if (!stralloc_copys(&line, "")) die_nomem();
    char c = 0;
    // Bytes past the 1000th are read but dropped: the line still ends at its newline and a long
    // one can't grow memory without limit.
    while (c != '\n') {
      int r = buffer_get(&netin, &c, 1);
      if (r == -1) die_sys(temporary, "unable to read the reply to ", after);
      if (r == 0) die(temporary, "unable to read the reply to ", after, ": connection closed");
      if (line.length < 1000 && !stralloc_append(&line, &c)) die_nomem();
    }
    if (!stralloc_cat(&reply, &line)) die_nomem();
    // A '-' after the three digits announces another line: "250-" goes on, "250 " ends the reply.
    // A line under four bytes has no such mark and ends it too.
    if (line.length < 4 || line.data[3] != '-') break;
  }
  // Only the first three bytes of the first line count, and non-digits among them are skipped. For
  // "250-..." the code grows 2, 25, 250.
  unsigned int code = 0;
  for (unsigned int i = 0; i < 3 && i < reply.length; ++i)
    if (reply.data[i] >= '0' && reply.data[i] <= '9')
      code = code * 10 + static_cast<unsigned int>(reply.data[i] - '0');
  return code;
}

bool offers_starttls() {
  // The 12 bytes are a four-byte prefix such as "250-" and the eight letters of STARTTLS. In
  // "250-mx\r\n250 STARTTLS\r\n" the match is at i = 8, just after a newline. Case doesn't matter.
  for (unsigned int i = 0; i + 12 <= reply.length; ++i)
    if ((i == 0 || reply.data[i - 1] == '\n') && !case_diffb(reply.data + i + 4, 8, "STARTTLS"))
      return true;
  return false;
}

void print(const char *label, const stralloc *sa) {
  outs(label);
  out(sa->data, sa->length);
  outs("\n");
}

// Flushes by hand because _exit runs no exit handlers.
[[noreturn]] void not_verified(const char *why) {
  outs("result: not verified: ");
  outs(why);
  outs("\n");
  flush();
  _exit(nothing);
}

// The TLSA records of _PORT._tcp.HOST, or a stop.
void lookup_tlsa(stralloc *tlsa, const char *host, const char *port) {
#ifdef VELMO_DNS_TLSA
  static stralloc name; // static like the program's other records: held until exit
  // Host mx and port 25 give the name _25._tcp.mx.
  if (!stralloc_copys(&name, "_") || !stralloc_cats(&name, port) ||
      !stralloc_cats(&name, "._tcp.") || !stralloc_cats(&name, host))
    die_nomem();
  if (dns_tlsa(tlsa, &name) == -1) die_sys(temporary, "unable to look up TLSA records of ", host);
  // Checked before the length, so an unauthenticated answer is reported as such even when it is
  // empty.
  if (!dns_authenticated()) not_verified("the TLSA lookup was not authenticated");
  if (!tlsa->length) not_verified("no TLSA records");
#else
  (void)tlsa;
  (void)host;
  (void)port;
  die(temporary, "this build's DNS client has no TLSA lookup");
#endif
}

int probe(int argc, char **argv) {
  int verify = TLS_VERIFY_CA;
  const char *address = nullptr;
  while (int c = option(argc, argv, "v:c:t:")) {
    if (c == 'v') {
      if (!str_diff(subgetoptarg, "none"))
        verify = TLS_VERIFY_NONE;
      else if (!str_diff(subgetoptarg, "ca"))
        verify = TLS_VERIFY_CA;
      else if (!str_diff(subgetoptarg, "dane"))
        verify = TLS_VERIFY_DANE;
      else
        die(permanent, "bad check \"", subgetoptarg, "\": not none, ca or dane");
    } else if (c == 'c') {
      address = subgetoptarg;
    } else {
      unsigned long u;
      if (!scan_number(subgetoptarg, 1, 86400, &u))
        die(permanent, "bad time-out \"", subgetoptarg, "\": not a whole number of seconds from 1");
      // The cast can't overflow: scan_number was given 86400 as the upper limit.
      timeout = static_cast<int>(u);
    }
  }
  operands(argc, argv, subgetoptind, 2, 2);
  const char *host = argv[subgetoptind];
  const char *portname = argv[subgetoptind + 1];
  unsigned long port;
  if (!scan_number(portname, 1, 65535, &port))
    die(permanent, "bad port \"", portname, "\": not a whole number from 1 to 65535");

  char ip[4];
  // The address for the connection comes from -c, else from HOST if it is itself an IPv4 address,
  // else from DNS. With -c, HOST still serves as the name for the TLSA lookup and the handshake.
  if (address) {
    if (!scan_ip4(address, ip))
      die(permanent, "bad address \"", address, "\": not four numbers from 0 to 255");
  } else if (!scan_ip4(host, ip)) {
    static stralloc name, ips;
    if (!stralloc_copys(&name, host)) die_nomem();
    if (dns_ip4(&ips, &name) == -1) die_sys(temporary, "unable to find IP address for ", host);
    // Each address takes four bytes, so fewer means none was found. Only the first one is tried.
    if (ips.length < 4) die(temporary, "no IP address for ", host);
    for (int i = 0; i < 4; ++i) ip[i] = ips.data[i];
  }
  static stralloc tlsa;
  // Done before the socket is made, so a failed or unauthenticated lookup ends the program without
  // connecting.
  if (verify == TLS_VERIFY_DANE) lookup_tlsa(&tlsa, host, portname);

  int fd = socket_tcp();
  if (fd == -1) die_sys(temporary, "unable to make a socket");
  if (timeoutconn(fd, ip, static_cast<uint16>(port), timeout) == -1)
    die_sys(temporary, "unable to connect to ", host);
  // Both buffers are tied to fd here and serve the whole session, before and after the handshake.
  buffer_init(&netin, plain_read, fd, inspace, sizeof inspace);
  buffer_init(&netout, plain_write, fd, outspace, sizeof outspace);

  if (get_reply("the connection") != 220) die(nothing, "the server refused: no 220 greeting");
  send("EHLO velmo-tls.invalid");
  if (get_reply("EHLO") != 250) die(nothing, "the server refused EHLO");
  // Looks at the EHLO reply, which is still in reply because nothing has been read since.
  if (!offers_starttls()) {
    outs("result: refused: the server offers no STARTTLS\n");
    flush();
    return nothing;
  }
  send("STARTTLS");
  if (get_reply("STARTTLS") != 220) {
    outs("result: refused: the server refused STARTTLS\n");
    flush();
    return nothing;
  }
  // Since netin is kept for the TLS session, bytes left in it from before the handshake would
  // later be read as if they had come through TLS. This has to run before tls_client_start.
  if (tls_buffer_clean(&netin) == -1) {
    outs("result: refused: plaintext after the STARTTLS reply\n");
    flush();
    return nothing;
  }
  if (tls_client_start(timeout, fd, host, verify, verify == TLS_VERIFY_DANE ? &tlsa : nullptr) ==
      -1) {
    // error_proto is reported as a result, not verified; any other errno counts as a temporary
    // failure. errno is tested first, before another call can change it.
    if (errno != error_proto) die(temporary, "TLS handshake with ", host, ": ", tls_why());
    not_verified(tls_why());
  }
  // Must follow the handshake and precede the next send, or QUIT would go out as plaintext.
  secure = true;
  if (tls_info(fd, &text) != 1) die_nomem();
  print("tls: ", &text);
  if (tls_subject(fd, &text) != 1) die_nomem();
  print("subject: ", &text);
  // Reaching this line means the handshake succeeded under the chosen check, so verify alone picks
  // the wording.
  outs(verify == TLS_VERIFY_NONE ? "result: not checked\n"
       : verify == TLS_VERIFY_CA ? "result: verified by the trust store\n"
                                 : "result: verified by DANE\n");
  // The result goes out before QUIT because send and get_reply can end the program.
  flush();
  send("QUIT");
  // Read only to finish the exchange; its code is ignored.
  get_reply("QUIT");
  tls_end(timeout, fd);
  return done;
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  // The empty letter list means -v, -c and -t are not accepted before the command.
  while (option(argc, argv, "")) {
  }
  int i = subgetoptind;
  if (i >= argc) usage_error("no command");
  const char *command = argv[i];
  // Makes the command argv[0], as subgetopt expects. "velmo-tls probe -t 5 mx 25" has i = 1, so
  // argc drops from 6 to 5 and parsing restarts at -t.
  argc -= i;
  argv += i;
  subgetoptind = 1;
  subgetoptpos = 0;
  if (str_diff(command, "probe") == 0) return probe(argc, argv);
  usage_error("unknown command: ", command);
}
