#include "unix/subgetopt.h"

int subgetoptind = 1;
int subgetoptpos = 0;
char *subgetoptarg = nullptr;
int subgetoptproblem = 0;
int subgetoptdone = -1;

namespace {

bool end_of(int argc, char *const *argv, int i) { return i >= argc || !argv[i]; }

// Points at the letter in opts, or null. After a letter that does not
// match, one ':' is skipped, so ':' itself is never an option.
const char *find(const char *opts, char letter) {
  for (const char *p = opts; *p;) {
    if (*p == letter) return p;
    if (*++p == ':') ++p;
  }
  return nullptr;
}

int problem(int letter) {
  subgetoptproblem = letter;
  return '?';
}

} // namespace

int subgetopt(int argc, char *const *argv, const char *opts) {
  subgetoptarg = nullptr;
  if (!argv || end_of(argc, argv, subgetoptind)) return subgetoptdone;
  char *arg = argv[subgetoptind];
  if (subgetoptpos && !arg[subgetoptpos]) {
    subgetoptpos = 0;
    if (end_of(argc, argv, ++subgetoptind)) return subgetoptdone;
    arg = argv[subgetoptind];
  }
  if (!subgetoptpos) {
    if (arg[0] != '-' || !arg[1]) return subgetoptdone;
    if (arg[1] == '-') {
      ++subgetoptind;
      return subgetoptdone;
    }
    subgetoptpos = 1;
  }
  char c = arg[subgetoptpos++];
  // Returned as a byte value, so a letter never looks like subgetoptdone.
  int letter = static_cast<unsigned char>(c);
  const char *p = find(opts, c);
  if (!p) return problem(letter);
  if (p[1] != ':') return letter;
  subgetoptarg = arg + subgetoptpos;
  subgetoptpos = 0;
  ++subgetoptind;
  if (*subgetoptarg) return letter;
  subgetoptarg = nullptr;
  if (end_of(argc, argv, subgetoptind)) return problem(letter);
  subgetoptarg = argv[subgetoptind++];
  return letter;
}
