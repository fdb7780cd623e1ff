// velmo-dns: DNS lookups from the command line. The commands, their output
// and the exit statuses are in velmo-dns(1).

#include "base/fmt.h"
#include "base/ip4.h"
#include "base/ip6.h"
#include "base/str.h"
#include "dns/dns.h"
#include "error/error.h"
#include "mem/stralloc.h"
#include "tools/tool_impl.h"
#include "unix/subgetopt.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-dns",
    "usage: velmo-dns ip NAME...\n"
    "       velmo-dns ip6 NAME...\n"
    "       velmo-dns mx NAME...\n"
    "       velmo-dns txt NAME\n"
    "       velmo-dns tlsa NAME...\n"
    "       velmo-dns name ADDRESS...\n"
    "       velmo-dns qualify NAME...\n"
    "       velmo-dns -a COMMAND ARGUMENT...\n"
    "       velmo-dns [-s SERVER]... [-t SECONDS] COMMAND ARG...\n"
    "       velmo-dns -h | --help | --version\n",
    "ip       the IPv4 addresses of each NAME\n"
    "ip6      the IPv6 addresses of each NAME\n"
    "mx       the mail exchanges of each NAME: PREFERENCE NAME pairs\n"
    "txt      the text records of NAME, one line each, \\ooo for other bytes\n"
    "tlsa     the TLSA records of each NAME, one line each: USAGE SELECTOR TYPE HEXDATA\n"
    "name     the host name of each IPv4 or IPv6 address\n"
    "qualify  each NAME as the resolver settings qualify it, then its addresses\n"
    "-a       each line begins with \"authenticated\" or \"unauthenticated\"\n"
    "-s SERVER  ask this IPv4 address instead of the servers of VORNEXIP or\n"
    "           /etc/resolv.conf; repeat it for more, in order, up to 16\n"
    "-t SECONDS give up on a lookup that has no answer after this long (a whole\n"
    "           number, at least 1); without it, after at most 20 seconds\n"
    "\n"
    "One line on standard output per argument (txt, tlsa: per record), in order; empty where\n"
    "there is nothing.\n"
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

// An IPv6 address in any of its text forms, and nothing after it.
bool scan_ip6(const char *s, char ip[16]) {
  unsigned int n = ip6_scan(s, ip);
  return n && !s[n];
}

void check_address(const char *arg) {
  char ip[16];
  if (scan_ip4(arg, ip) || scan_ip6(arg, ip)) return;
  if (str_chr(arg, ':') == str_len(arg)) die(permanent, "bad address \"", arg, not_address);
  die(permanent, "bad address \"", arg, "\": not an IPv6 address");
}

// Reused for every argument; areas only grow.
stralloc query, answer, fqdn;

bool show_authenticated; // -a
bool marked;             // the line under way has its word

// With -a, a line begins with whether the lookup just made was
// authenticated (see dns_authenticated).
void mark() {
  if (!show_authenticated || marked) return;
  outs(dns_authenticated() ? "authenticated " : "unauthenticated ");
  marked = true;
}

void newline() {
  out("\n", 1);
  marked = false;
}

void put_ips(const stralloc &ips) {
  mark();
  for (unsigned int i = 0; i + 4 <= ips.length; i += 4) {
    char text[IP4_FMT];
    if (i) out(" ", 1);
    out(text, ip4_fmt(text, ips.data + i));
  }
}

// What a server answered when every server failed: the response code
// of the last answer the transport kept.
const char *rcode_name(unsigned int rcode) {
  switch (rcode) {
  case 1:
    return "FORMERR";
  case 2:
    return "SERVFAIL";
  case 4:
    return "NOTIMP";
  case 5:
    return "REFUSED";
  default:
    return nullptr;
  }
}

int failed(const char *what, const char *arg) {
  int status = status_of_errno();
  if (errno == error_again && dns_resolve_tx.reply && dns_resolve_tx.reply_length >= 4) {
    unsigned int rcode = static_cast<unsigned char>(dns_resolve_tx.reply[3]) & 15;
    dns_transmit_free(&dns_resolve_tx);
    if (const char *name = rcode_name(rcode)) {
      warn(what, arg, ": the server answered ", name);
    } else {
      warn(what, arg, ": the server answered with response code ", Num(rcode).text);
    }
    return status;
  }
  warn_sys(what, arg);
  return status;
}

void put_ip6s(const stralloc &ips) {
  mark();
  for (unsigned int i = 0; i + 16 <= ips.length; i += 16) {
    char text[IP6_FMT];
    if (i) out(" ", 1);
    out(text, ip6_fmt(text, ips.data + i));
  }
}

int ip6(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_ip6(&answer, &query) == -1) return failed("unable to find IPv6 address for ", arg);
  put_ip6s(answer);
  if (answer.length) return done;
  warn("no IPv6 address for ", arg);
  return nothing;
}

int mx(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  int r = dns_mx(&answer, &query);
  if (r == -1) return failed("unable to find MX records for ", arg);
  mark();
  // Preference, name text, 0 byte: one pair each.
  for (unsigned int i = 0; i + 3 <= answer.length;) {
    unsigned char hi = static_cast<unsigned char>(answer.data[i]);
    unsigned char lo = static_cast<unsigned char>(answer.data[i + 1]);
    char number[FMT_ULONG];
    if (i) out(" ", 1);
    out(number, fmt_ulong(number, hi * 256ul + lo));
    out(" ", 1);
    unsigned int n = str_len(answer.data + i + 2);
    out(answer.data + i + 2, n);
    i += 2 + n + 1;
  }
  if (r == DNS_MX_NONE) {
    warn("no MX records for ", arg);
    return nothing;
  }
  if (r == DNS_MX_NXDOMAIN) {
    warn("no such name: ", arg);
    return nothing;
  }
  return done;
}

// Printable ASCII but the backslash as it is, any other byte as \ooo.
void put_escaped(const char *x, unsigned int n) {
  for (unsigned int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(x[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out(x + i, 1);
      continue;
    }
    char esc[4] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                   static_cast<char>('0' + (c & 7))};
    out(esc, 4);
  }
}

// One line per record; the caller ends the last one.
int txt(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_txt(&answer, &query) == -1) return failed("unable to find TXT records for ", arg);
  unsigned int i = 0;
  while (i + 2 <= answer.length) {
    unsigned int n = static_cast<unsigned char>(answer.data[i]) * 256u +
                     static_cast<unsigned char>(answer.data[i + 1]);
    if (i) newline();
    mark();
    put_escaped(answer.data + i + 2, n);
    i += 2 + n;
  }
  if (answer.length) return done;
  warn("no TXT records for ", arg);
  return nothing;
}

// One line per record, the caller ends the last one; records of 5 bytes
// and more, as dns_tlsa gives them.
int tlsa(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_tlsa(&answer, &query) == -1) return failed("unable to find TLSA records for ", arg);
  static constexpr char hex[] = "0123456789abcdef";
  unsigned int i = 0;
  while (i + 5 <= answer.length) {
    const auto *x = reinterpret_cast<const unsigned char *>(answer.data + i);
    unsigned int n = x[3] * 256u + x[4];
    if (i) newline();
    mark();
    for (int k = 0; k < 3; ++k) {
      outnum(x[k]);
      out(" ", 1);
    }
    for (unsigned int k = 0; k < n; ++k) {
      char pair[2] = {hex[x[5 + k] >> 4], hex[x[5 + k] & 15]};
      out(pair, 2);
    }
    i += 5 + n;
  }
  if (answer.length) return done;
  warn("no TLSA records for ", arg);
  return nothing;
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
  char addr[16];
  int r;
  if (scan_ip4(arg, addr)) {
    r = dns_name4(&answer, addr);
  } else {
    scan_ip6(arg, addr); // checked before the first query
    r = dns_name6(&answer, addr);
  }
  if (r == -1) return failed("unable to find host name for ", arg);
  mark();
  out(answer.data, answer.length);
  if (answer.length) return done;
  warn("no host name for ", arg);
  return nothing;
}

int qualify(const char *arg) {
  if (!stralloc_copys(&query, arg)) die_nomem();
  if (dns_ip4_qualify(&answer, &fqdn, &query) == -1) return failed("unable to qualify ", arg);
  mark();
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
    {"ip", check_name, ip},     {"ip6", check_name, ip6},         {"mx", check_name, mx},
    {"txt", check_name, txt},   {"name", check_address, name_of}, {"qualify", check_name, qualify},
    {"tlsa", check_name, tlsa},
};

// -s: the servers as VORNEXIP gives them, dotted quads joined by dots.
stralloc servers;
unsigned int server_count;

void add_server(const char *arg) {
  char ip[16];
  if (!scan_ip4(arg, ip)) {
    if (scan_ip6(arg, ip))
      die(permanent, "bad server \"", arg,
          "\": only IPv4 servers can be given; IPv6 servers come from /etc/resolv.conf");
    die(permanent, "bad server \"", arg, not_address);
  }
  if (++server_count > 16) die(permanent, "too many servers: at most 16 can be given");
  if ((servers.length && !stralloc_append(&servers, ".")) || !stralloc_cats(&servers, arg))
    die_nomem();
}

// -t: each lookup runs under an alarm; when it rings the lookup is
// abandoned with the tool, as from a signal handler only write and _exit
// may be called: the message is made before the alarm is set.
unsigned long time_limit;
stralloc alarm_message;

void on_alarm(int) {
  ssize_t ignored = write(1, "\n", 1);
  ignored = write(2, alarm_message.data, alarm_message.length);
  (void)ignored;
  _exit(temporary);
}

void options(int argc, char **argv) {
  while (int c = option(argc, argv, "as:t:")) {
    if (c == 'a') show_authenticated = true;
    if (c == 's') add_server(subgetoptarg);
    if (c == 't' && !scan_number(subgetoptarg, 1, 4294967295UL, &time_limit))
      die(permanent, "bad time-out \"", subgetoptarg, "\": not a whole number of seconds from 1");
  }
}

void limit_time(const char *arg) {
  if (!time_limit) return;
  if (!stralloc_copys(&alarm_message, "velmo-dns: fatal: no answer for ") ||
      !stralloc_cats(&alarm_message, arg) || !stralloc_cats(&alarm_message, " within ") ||
      !stralloc_cats(&alarm_message, Num(time_limit).text) ||
      !stralloc_cats(&alarm_message, time_limit == 1 ? " second\n" : " seconds\n"))
    die_nomem();
  alarm(static_cast<unsigned int>(time_limit > 4294967295UL ? 4294967295UL : time_limit));
}

// 111 over 100 over 1 over 0.
int worse(int a, int b) {
  auto rank = [](int s) { return s == temporary ? 3 : s == permanent ? 2 : s == nothing ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  options(argc, argv);
  if (subgetoptind >= argc) usage_error("no command");
  const Command *command = nullptr;
  for (const Command &c : commands)
    if (!str_diff(argv[subgetoptind], c.name)) command = &c;
  if (!command) usage_error("unknown command: ", argv[subgetoptind]);
  argc -= subgetoptind;
  argv += subgetoptind;
  subgetoptind = 1;
  subgetoptpos = 0;
  options(argc, argv);
  int first = subgetoptind;
  if (first >= argc) usage_error("nothing to look up");
  if (command->lookup == txt && argc - first > 1) usage_error("txt takes one NAME");

  // Every argument is checked before the first query goes out.
  for (int i = first; i < argc; ++i) command->check(argv[i]);
  if (server_count) {
    if (!stralloc_0(&servers)) die_nomem();
    if (setenv("VORNEXIP", servers.data, 1) == -1) die_nomem();
  }
  if (time_limit) signal(SIGALRM, on_alarm);
  int status = done;
  for (int i = first; i < argc; ++i) {
    limit_time(argv[i]);
    status = worse(status, command->lookup(argv[i]));
    alarm(0);
    // txt: a line per record, none when there is none, unless -a marks it.
    if (command->lookup != txt || answer.length || show_authenticated) {
      mark();
      newline();
    }

    // What was found stays on record when a later lookup takes long.
    flush();
  }
  return status;
}
