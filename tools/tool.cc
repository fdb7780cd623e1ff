#include "tools/tool_impl.h"

#include "base/fmt.h"
#include "base/str.h"
#include "error/error.h"
#include "error/strerr.h"
#include "io/buffer.h"
#include "unix/subgetopt.h"
#include "version.h"

#include <fcntl.h>
#include <unistd.h>

namespace velmo::tool {

namespace {

Info tool{"", "", nullptr};
// "NAME: fatal: " and "NAME: ".
char fatal_prefix[64];
char warn_prefix[64];

void prefix(char *to, const char *name, const char *tail) {
  unsigned int n = fmt_strn(to, name, 40);
  n += fmt_str(to + n, tail);
  to[n] = 0;
}

void put(buffer *b, const char *s) {
  if (s) buffer_puts(b, s);
}

// A standard descriptor that came closed is taken by /dev/null, so that
// no file the tool opens gets its number: a warning on a closed standard
// error would otherwise go into whatever file was opened next, such as a
// database being written. Standard input is opened for writing only, and
// output for reading only, so that using them still fails as it would
// have, and a closed input is never taken for an empty one.
void hold_standard_descriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", fd ? O_RDONLY : O_WRONLY);
    if (null == -1) _exit(temporary);
    if (null != fd) _exit(temporary); // the lowest free number is fd
  }
}

} // namespace

void start(const Info &info) {
  hold_standard_descriptors();
  tool = info;
  prefix(fatal_prefix, info.name, ": fatal: ");
  prefix(warn_prefix, info.name, ": ");
}

void help() {
  outs(tool.usage);
  if (tool.help) {
    outs("\n");
    outs(tool.help);
  }
  flush();
  _exit(done);
}

void version() {
  outs(tool.name);
  outs(" " VELMO_VERSION "\n");
  flush();
  _exit(done);
}

void usage_error(const char *what, const char *arg) {
  put(buffer_2, warn_prefix);
  put(buffer_2, what);
  put(buffer_2, arg);
  put(buffer_2, "\n");
  put(buffer_2, tool.usage);
  buffer_flush(buffer_2);
  _exit(permanent);
}

int option(int argc, char **argv, const char *opts) {
  // subgetopt ends the options at any word beginning with "--"; the long
  // options every tool knows are taken first, also right after a cluster
  // of letters.
  if (subgetoptpos && subgetoptind < argc && !argv[subgetoptind][subgetoptpos]) {
    subgetoptpos = 0;
    ++subgetoptind;
  }
  if (!subgetoptpos && subgetoptind < argc && argv[subgetoptind]) {
    const char *arg = argv[subgetoptind];
    if (!str_diff(arg, "--help")) help();
    if (!str_diff(arg, "--version")) version();
    if (arg[0] == '-' && arg[1] == '-' && arg[2]) usage_error("unknown option: ", arg);
  }
  int c = subgetopt(argc, argv, opts);
  if (c == subgetoptdone) return 0;
  if (c != '?') return c;
  if (subgetoptproblem == 'h') help();
  char letter[3] = {'-', static_cast<char>(subgetoptproblem), 0};
  if (str_chr(opts, static_cast<char>(subgetoptproblem)) < str_len(opts))
    usage_error("missing argument of option ", letter);
  usage_error("unknown option: ", letter);
}

int operands(int argc, char **argv, int first, int min, int max) {
  int n = argc - first;
  if (n < min) usage_error("too few arguments");
  if (n > max) usage_error("unexpected argument: ", argv[first + max]);
  return n;
}

// What was written stays on record when the tool stops; a write that fails
// here has already been reported or will be by the caller.
namespace {

void flush_quietly() {
  int e = errno;
  buffer_flush(buffer_1);
  errno = e;
}

} // namespace

void die(int status, const char *a, const char *b, const char *c, const char *d, const char *e) {
  flush_quietly();
  strerr_die(status, fatal_prefix, a, b, c, d, e, nullptr);
}

void die_sys(int status, const char *a, const char *b, const char *c, const char *d) {
  flush_quietly();
  strerr_die(status, fatal_prefix, a, b, c, d, ": ", &strerr_sys);
}

void die_nomem() { die(temporary, "out of memory"); }

void warn(const char *a, const char *b, const char *c, const char *d, const char *e) {
  strerr_warn(warn_prefix, a, b, c, d, e, nullptr);
}

void warn_sys(const char *a, const char *b, const char *c, const char *d) {
  strerr_warn(warn_prefix, a, b, c, d, ": ", &strerr_sys);
}

int status_of_errno() { return error_temp(errno) ? temporary : permanent; }

void out(const char *buf, unsigned int len) {
  if (buffer_put(buffer_1, buf, len) == -1) die_sys(temporary, "unable to write output");
}

void outs(const char *s) { out(s, str_len(s)); }

void outnum(unsigned long n) {
  char num[FMT_ULONG];
  out(num, fmt_ulong(num, n));
}

void flush() {
  if (buffer_flush(buffer_1) == -1) die_sys(temporary, "unable to write output");
}

bool is_stdin(const char *file) { return !file || !str_diff(file, "-"); }

const char *input_name(const char *file) { return is_stdin(file) ? "standard input" : file; }

bool scan_number(const char *s, unsigned long min, unsigned long max, unsigned long *u) {
  unsigned long v = 0;
  unsigned int i = 0;
  for (; s[i] >= '0' && s[i] <= '9'; ++i) {
    unsigned long digit = static_cast<unsigned long>(s[i] - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  if (!i || s[i] || v < min) return false;
  *u = v;
  return true;
}

bool scan_ip4(const char *s, char ip[4]) {
  for (int part = 0; part < 4; ++part) {
    if (part && *s++ != '.') return false;
    unsigned int i = 0, v = 0;
    for (; i < 3 && s[i] >= '0' && s[i] <= '9'; ++i)
      v = v * 10 + static_cast<unsigned int>(s[i] - '0');
    if (!i || v > 255) return false;
    ip[part] = static_cast<char>(v);
    s += i;
  }
  return !*s;
}

Num::Num(unsigned long n) { text[fmt_ulong(text, n)] = 0; }

} // namespace velmo::tool
