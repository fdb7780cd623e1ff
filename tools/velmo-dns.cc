// velmo-dns: DNS lookups from the command line.
//
//   velmo-dns ip NAME...       the addresses of each name, one line per name
//   velmo-dns name IP...       the name of each address, one line per address
//   velmo-dns qualify NAME...  the qualified name and its addresses
//
// Exit 0 when every lookup was made, 111 on a temporary failure, 100 on bad
// usage, an address that does not scan or a name that cannot be asked.

#include "base/ip4.h"
#include "base/str.h"
#include "dns/dns.h"
#include "error/error.h"
#include "error/strerr.h"
#include "io/buffer.h"
#include "mem/stralloc.h"
#include "unix/sgetopt.h"

namespace {

const char fatal[] = "velmo-dns: fatal: ";

[[noreturn]] void usage() {
  strerr_die(100, "velmo-dns: usage: velmo-dns ip|name|qualify ARG...", nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr);
}

[[noreturn]] void nomem() {
  strerr_die(111, fatal, "out of memory", nullptr, nullptr, nullptr, nullptr, nullptr);
}

[[noreturn]] void failed(const char *what, const char *arg) {
  strerr_die(error_temp(errno) ? 111 : 100, fatal, what, arg, ": ", nullptr, nullptr, &strerr_sys);
}

void put(const char *x, unsigned int n) {
  if (buffer_put(buffer_1, x, n) == -1)
    strerr_die(111, fatal, "unable to write output: ", nullptr, nullptr, nullptr, nullptr,
               &strerr_sys);
}

void put_ips(const stralloc &ips) {
  for (unsigned int i = 0; i + 4 <= ips.length; i += 4) {
    char text[IP4_FMT];
    if (i) put(" ", 1);
    put(text, ip4_fmt(text, ips.data + i));
  }
}

// Reused for every argument; areas only grow.
stralloc in, out, fqdn;

void take(const char *arg) {
  if (!stralloc_copys(&in, arg)) nomem();
}

void ip(const char *arg) {
  take(arg);
  if (dns_ip4(&out, &in) == -1) failed("unable to find IP address for ", arg);
  put_ips(out);
}

void name_of(const char *arg) {
  char addr[4];
  unsigned int n = ip4_scan(arg, addr);
  if (!n || arg[n])
    strerr_die(100, fatal, "not an IP address: ", arg, nullptr, nullptr, nullptr, nullptr);
  if (dns_name4(&out, addr) == -1) failed("unable to find host name for ", arg);
  put(out.data, out.length);
}

void qualify(const char *arg) {
  take(arg);
  if (dns_ip4_qualify(&out, &fqdn, &in) == -1) failed("unable to qualify ", arg);
  put(fqdn.data, fqdn.length);
  if (out.length) put(" ", 1);
  put_ips(out);
}

} // namespace

int main(int argc, char **argv) {
  sgetoptprogname = "velmo-dns";
  while (sgetoptmine(argc, argv, "") != subgetoptdone) usage();
  argv += subgetoptind;
  if (!*argv) usage();

  void (*lookup)(const char *);
  if (!str_diff(*argv, "ip"))
    lookup = ip;
  else if (!str_diff(*argv, "name"))
    lookup = name_of;
  else if (!str_diff(*argv, "qualify"))
    lookup = qualify;
  else
    usage();
  if (!*++argv) usage();

  for (; *argv; ++argv) {
    lookup(*argv);
    put("\n", 1);
    // What was found stays on record when a later lookup fails.
    if (buffer_flush(buffer_1) == -1)
      strerr_die(111, fatal, "unable to write output: ", nullptr, nullptr, nullptr, nullptr,
                 &strerr_sys);
  }
  return 0;
}
