#ifndef VELMO_TOOLS_TOOL_IMPL_H
#define VELMO_TOOLS_TOOL_IMPL_H

// What the operator tools share, so that a script meets one convention in
// all of them. Linked into each tool; nothing of it is in the library.
//
// Exit statuses:
//   0    done; for a lookup, found
//   1    the lookup was answered and there is nothing (no such key, name or
//        record, an ident error reply)
//   100  permanent trouble: bad usage, input that does not parse, a corrupt
//        file; asking again gives the same answer
//   111  temporary trouble: an I/O error, a time-out, a server failure;
//        worth retrying
//
// -h and --help print the usage and help on standard output and exit 0;
// --version prints "NAME VERSION" and exits 0; an unknown command or option
// is named on standard error, followed by the usage, and exits 100.
// Diagnostics are single lines on standard error: "NAME: fatal: ..." when
// the tool stops, "NAME: ..." when it goes on.

namespace velmo::tool {

enum Status : int { done = 0, nothing = 1, permanent = 100, temporary = 111 };

struct Info {
  const char *name;  // as the user types it
  const char *usage; // lines, each ended by a newline, the first "usage: NAME ..."
  const char *help;  // more lines for --help, or null
};

// Before anything else.
void start(const Info &info);

[[noreturn]] void help();
[[noreturn]] void version();
// "NAME: WHAT[ARG]", then the usage, on standard error; exit 100.
[[noreturn]] void usage_error(const char *what, const char *arg = nullptr);

// The next option letter from opts (letters, ':' after one that takes an
// argument, in subgetoptarg), or 0 after the last option; the operands then
// start at argv[subgetoptind]. -h, --help and --version are handled here,
// and any other option not in opts is a usage error. To parse another
// vector, set subgetoptind = 1 and subgetoptpos = 0 first.
int option(int argc, char **argv, const char *opts);
// Operands from argv[first] on, at least min and at most max of them, or a
// usage error; their count.
int operands(int argc, char **argv, int first, int min, int max);

// Diagnostics. die_sys and warn_sys end the line with ": " and the text of
// errno.
[[noreturn]] void die(int status, const char *a, const char *b = nullptr, const char *c = nullptr,
                      const char *d = nullptr, const char *e = nullptr);
[[noreturn]] void die_sys(int status, const char *a, const char *b = nullptr,
                          const char *c = nullptr, const char *d = nullptr);
[[noreturn]] void die_nomem();
void warn(const char *a, const char *b = nullptr, const char *c = nullptr, const char *d = nullptr,
          const char *e = nullptr);
void warn_sys(const char *a, const char *b = nullptr, const char *c = nullptr,
              const char *d = nullptr);
// 111 when errno says the failure is temporary, else 100.
int status_of_errno();

// Standard output; a failing write ends the tool with 111.
void out(const char *buf, unsigned int len);
void outs(const char *s);
void outnum(unsigned long n);
void flush();

// "-" as a FILE operand, and a FILE left out, mean standard input.
bool is_stdin(const char *file);
const char *input_name(const char *file);

// A whole number of decimal digits, nothing else, from min to max.
bool scan_number(const char *s, unsigned long min, unsigned long max, unsigned long *u);
// Exactly four decimal numbers from 0 to 255 joined by dots.
bool scan_ip4(const char *s, char ip[4]);

// Text of a number for a diagnostic; each object has its own area.
struct Num {
  char text[24];
  explicit Num(unsigned long n);
};

} // namespace velmo::tool

#endif
