// velmo-dns: DNS lookups from the command line. The commands, their output
// and the exit statuses are in velmo-dns(1).

#include "base/ip4.h"
#include "base/str.h"
#include "dns/dns.h"
#include "error/error.h"
#include "mem/stralloc.h"
#include "tools/tool_impl.h"
#include "unix/subgetopt.h"

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-dns",
    "usage: velmo-dns ip NAME...\n"
    "       velmo-dns name IPV4...\n"
    "       velmo-dns qualify NAME...\n"
    "       velmo-dns -h | --help | --version\n",
    "ip       the IPv4 addresses of each NAME\n"
    "name     the host name of each IPv4 address\n"
    "qualify  each NAME as the resolver settings qualify it, then its addresses\n"
    "\n"
    "One line on standard output per argument, in order; empty where there is nothing.\n"
    "Exit 0 all found, 1 something not found, 100 bad usage or an argument that cannot be\n"
    "asked, 111 a temporary failure; the worst that happened.\n"};

// Why text cannot be asked as a domain name, or null when it can. Escapes
// count as dns_domain_fromdot reads them: "\." and "\ooo" are one byte.
const char *name_problem(const char *s) {
  if (!*s || !str_diff(s, ".")) return "empty name";
  unsigned int label = 0, total = 1; // the root's zero byte
  for (;;) {
    char c = *s++;
    if (!c || c == '.') {
      if (!label && (c || total == 1)) return "empty label";
      total += label ? label + 1 : 0;
      label = 0;
      if (!c || !*s) break;
      continue;
    }
    if (c == '\\' && *s) {
      for (int digits = 0; digits < 3 && *s >= '0' && *s <= '7'; ++digits) ++s;
      if (s[-1] == '\\') ++s;
    }
    if (++label > 63) return "label longer than 63 bytes";
  }
  if (total > 255) return "name longer than 255 bytes";
  return nullptr;
}

// A name of digits, dots and brackets is taken as an address by the
// library, which would read "300.1.1.1" as 44.1.1.1: such a name must be
// an address, brackets around it allowed.
bool looks_like_address(const char *s) {
  for (; *s; ++s)
    if (!(*s >= '0' && *s <= '9') && *s != '.' && *s != '[' && *s != ']') return false;
  return true;
}

bool address_text(const char *s) {
  char ip[4];
  if (*s != '[') return scan_ip4(s, ip);
  static stralloc inner;
  unsigned int n = str_len(s);
  if (n < 2 || s[n - 1] != ']') return false;
  if (!stralloc_copyb(&inner, s + 1, n - 2) || !stralloc_0(&inner)) die_nomem();
  return scan_ip4(inner.data, ip);
}

constexpr const char *not_address = "\": not four numbers from 0 to 255 joined by dots";

void check_name(const char *arg) {
  if (const char *problem = name_problem(arg)) die(permanent, "bad name \"", arg, "\": ", problem);
  if (looks_like_address(arg) && !address_text(arg))
    die(permanent, "bad address \"", arg, not_address);
}

void check_address(const char *arg) {
  char ip[4];
  if (!scan_ip4(arg, ip)) die(permanent, "bad address \"", arg, not_address);
}

// Reused for every argument; areas only grow.
stralloc query, answer, fqdn;

void put_ips(const stralloc &ips) {
  for (unsigned int i = 0; i + 4 <= ips.length; i += 4) {
    char text[IP4_FMT];
    if (i) out(" ", 1);
    out(text, ip4_fmt(text, ips.data + i));
  }
}

int failed(const char *what, const char *arg) {
  int status = status_of_errno();
  warn_sys(what, arg);
  return status;
}

int ip(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_ip4(&answer, &query) == -1) return failed("unable to find IP address for ", arg);
  put_ips(answer);
  if (answer.length) return done;
  warn("no IP address for ", arg);
  return nothing;
}

int name_of(const char *arg) {
  char addr[4];
  scan_ip4(arg, addr);
  if (dns_name4(&answer, addr) == -1) return failed("unable to find host name for ", arg);
  out(answer.data, answer.length);
  if (answer.length) return done;
  warn("no host name for ", arg);
  return nothing;
}

int qualify(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_ip4_qualify(&answer, &fqdn, &query) == -1) return failed("unable to qualify ", arg);
  out(fqdn.data, fqdn.length);
  if (!answer.length) {
    if (!stralloc_0(&fqdn)) die_nomem();
    warn("no IP address for ", fqdn.data);
    return nothing;
  }
  out(" ", 1);
  put_ips(answer);
  return done;
}

struct Command {
  const char *name;
  void (*check)(const char *);
  int (*lookup)(const char *);
};

constexpr Command commands[] = {
    {"ip", check_name, ip},
    {"name", check_address, name_of},
    {"qualify", check_name, qualify},
};

// 111 over 100 over 1 over 0.
int worse(int a, int b) {
  auto rank = [](int s) { return s == temporary ? 3 : s == permanent ? 2 : s == nothing ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  while (option(argc, argv, "")) {
  }
  if (subgetoptind >= argc) usage_error("no command");
  const Command *command = nullptr;
  for (const Command &c : commands)
    if (!str_diff(argv[subgetoptind], c.name)) command = &c;
  if (!command) usage_error("unknown command: ", argv[subgetoptind]);
  argc -= subgetoptind;
  argv += subgetoptind;
  subgetoptind = 1;
  subgetoptpos = 0;
  while (option(argc, argv, "")) {
  }
  int first = subgetoptind;
  if (first >= argc) usage_error("nothing to look up");

  // Every argument is checked before the first query goes out.
  for (int i = first; i < argc; ++i) command->check(argv[i]);
  int status = done;
  for (int i = first; i < argc; ++i) {
    status = worse(status, command->lookup(argv[i]));
    out("\n", 1);
    // What was found stays on record when a later lookup takes long.
    flush();
  }
  return status;
}
