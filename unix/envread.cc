/*
 * Searches environ in order and returns pointers into its entries, not copies.
 */
#include "base/str.h"
#include "unix/env.h"
#include "unix/sys_impl.h"

char *env_get(const char *name) {
  unsigned int k = str_chr(name, '=');
  if (name[k]) return nullptr; // a name ends at the first '=': none holds one

  // The '=' test stops PATH from matching PATHX=1.
  for (char **e = environ; e && *e; ++e)
    if (!str_diffn(*e, name, k) && (*e)[k] == '=') return *e + k + 1;
  return nullptr;
}

char *env_pick(void) { return environ ? environ[0] : nullptr; }

char *env_findeq(const char *s) {
  for (; *s; ++s)
    if (*s == '=') return const_cast<char *>(s);
  return nullptr;
}
