// velmo-ident [-t SECONDS] REMOTEIP REMOTEPORT LOCALIP LOCALPORT
//
// Asks the ident service of REMOTEIP which user owns the remote end of the
// TCP connection REMOTEIP:REMOTEPORT <-> LOCALIP:LOCALPORT, exactly as the
// agent asks, and prints the user field (empty for an error reply) and a
// newline. Exit 0; 111 when the lookup fails; 100 for bad usage.

#include "base/ip4.h"
#include "base/scan.h"
#include "error/strerr.h"
#include "io/buffer.h"
#include "mem/stralloc.h"
#include "net/remoteinfo.h"
#include "unix/sgetopt.h"

namespace {

constexpr const char *fatal = "velmo-ident: fatal: ";

stralloc answer;

[[noreturn]] void usage() {
  strerr_die(100,
             "velmo-ident: usage: velmo-ident [-t SECONDS] REMOTEIP REMOTEPORT LOCALIP LOCALPORT",
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A number that is the whole text and at most the given limit.
bool scan_number(const char *s, unsigned long limit, unsigned long *u) {
  unsigned int n = scan_ulong(s, u);
  return n && !s[n] && n <= 10 && *u <= limit;
}

void scan_ip(const char *s, char ip[4]) {
  unsigned int n = ip4_scan(s, ip);
  if (!n || s[n])
    strerr_die(100, fatal, "unable to parse IP address: ", s, nullptr, nullptr, nullptr, nullptr);
}

uint16 scan_port(const char *s) {
  unsigned long u;
  if (!scan_number(s, 65535, &u))
    strerr_die(100, fatal, "unable to parse port: ", s, nullptr, nullptr, nullptr, nullptr);
  return static_cast<uint16>(u);
}

} // namespace

int main(int argc, char **argv) {
  unsigned long timeout = 30;
  int opt;
  while ((opt = sgetoptmine(argc, argv, "t:")) != subgetoptdone) {
    if (opt != 't') usage();
    if (!scan_number(subgetoptarg, 4294967295UL, &timeout))
      strerr_die(100, fatal, "unable to parse time-out: ", subgetoptarg, nullptr, nullptr, nullptr,
                 nullptr);
  }
  argv += subgetoptind;
  if (argc - subgetoptind != 4) usage();

  char remote_ip[4], local_ip[4];
  scan_ip(argv[0], remote_ip);
  uint16 remote_port = scan_port(argv[1]);
  scan_ip(argv[2], local_ip);
  uint16 local_port = scan_port(argv[3]);

  if (remoteinfo(&answer, remote_ip, remote_port, local_ip, local_port,
                 static_cast<unsigned int>(timeout)) == -1)
    strerr_die(111, fatal, "unable to get ident answer from ", argv[0], ": ", nullptr, nullptr,
               &strerr_sys);
  if (buffer_put(buffer_1, answer.data, answer.length) == -1 ||
      buffer_putflush(buffer_1, "\n", 1) == -1)
    strerr_die(111, fatal, "unable to write output: ", nullptr, nullptr, nullptr, nullptr,
               &strerr_sys);
  return 0;
}
