#include "base/str.h"
#include "error/error.h"
#include "mem/alloc_impl.h"
#include "mem/stralloc.h"
#include "unix/pathexec.h"
#include "unix/sys_impl.h"

namespace {

// Each change is one NUL-terminated entry: NAME=VALUE sets, NAME removes.
stralloc plus;
stralloc tmp;

} // namespace

int pathexec_env(const char *name, const char *value) {
  if (!name) return 1;
  if (!stralloc_copys(&tmp, name)) return 0;
  if (value && (!stralloc_cats(&tmp, "=") || !stralloc_cats(&tmp, value))) return 0;
  if (!stralloc_0(&tmp)) return 0;
  return stralloc_cat(&plus, &tmp);
}

namespace {

// Applies one change to the live entries e[0..n); returns the new count.
// Every entry with the name goes, as unsetenv does: an environment that
// names a variable twice must not keep the second through a removal.
unsigned int apply(char **e, unsigned int n, char *change) {
  unsigned int k = str_chr(change, '=');
  // str_diffn rather than a fixed-length compare: an entry may be shorter
  // than the change's name, and nothing past its end is read.
  for (unsigned int i = 0; i < n;)
    if (!str_diffn(e[i], change, k) && e[i][k] == '=')
      e[i] = e[--n]; // the moved entry is looked at in its turn
    else
      ++i;
  if (change[k]) e[n++] = change;
  return n;
}

} // namespace

void pathexec(char *const *argv) {
  if (!stralloc_cats(&plus, "")) return;
  unsigned int n = 0;
  if (environ)
    while (environ[n]) ++n;
  unsigned int m = 0;
  for (unsigned int i = 0; i < plus.length; ++i)
    if (!plus.data[i]) ++m;
  char **e = velmo::mem::alloc_array<char *>(std::uint64_t{n} + m + 1);
  if (!e) return;
  for (unsigned int i = 0; i < n; ++i) e[i] = environ[i];
  unsigned int live = n;
  for (unsigned int i = 0; i < plus.length; i += str_len(plus.data + i) + 1)
    live = apply(e, live, plus.data + i);
  e[live] = nullptr;
  pathexec_run(argv[0], argv, e);
  velmo::mem::free_array(e);
}
