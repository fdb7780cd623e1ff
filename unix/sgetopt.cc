#include "base/str.h"
#include "io/buffer.h"
#include "unix/sgetopt.h"

const char *sgetoptprogname = nullptr;
int sgetopterr = 1;

namespace {

// The part after the last '/', or the whole path when it has none.
const char *last_part(const char *path) {
  unsigned int i = str_rchr(path, '/');
  return path[i] ? path + i + 1 : path;
}

} // namespace

int sgetoptmine(int argc, char *const *argv, const char *opts) {
  if (!sgetoptprogname) sgetoptprogname = last_part(argv && argv[0] ? argv[0] : "");
  int c = subgetopt(argc, argv, opts);
  if (sgetopterr && c == '?') {
    // An unknown letter leaves the index on its element; a missing
    // argument has moved it past the end of the vector.
    bool here = subgetoptind < argc && argv[subgetoptind];
    char tail[2] = {static_cast<char>(subgetoptproblem), '\n'};
    buffer_puts(buffer_2, sgetoptprogname);
    buffer_puts(buffer_2, here ? ": illegal option -- " : ": option requires an argument -- ");
    buffer_put(buffer_2, tail, 2);
    buffer_flush(buffer_2);
  }
  return c;
}
