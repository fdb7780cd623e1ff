// velmo-ident: asks an ident server who owns a TCP connection, exactly as
// the agent asks. The arguments, output and exit statuses are in
// velmo-ident(1).

#include "base/ip6.h"
#include "base/str.h"
#include "mem/stralloc.h"
#include "net/remoteinfo.h"
#include "tools/tool_impl.h"
#include "unix/subgetopt.h"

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

stralloc answer;

// An IPv4 or IPv6 address and nothing else; true for IPv6. Text with a
// colon is judged as IPv6 when it is refused.
bool scan_ip(const char *s, char ip[16]) {
  if (scan_ip4(s, ip)) return false;
  if (!s[str_chr(s, ':')])
    die(permanent, "bad address \"", s, "\": not four numbers from 0 to 255 joined by dots");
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

  auto lookup = six ? remoteinfo6 : remoteinfo;
  if (lookup(&answer, remote_ip, remote_port, local_ip, local_port,
             static_cast<unsigned int>(timeout)) == -1)
    die_sys(temporary, "unable to get ident answer from ", argv[0]);
  out(answer.data, answer.length);
  out("\n", 1);
  flush();
  if (answer.length) return done;
  warn(argv[0], " answered with an error: no user named");
  return nothing;
}
