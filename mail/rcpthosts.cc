#include "mail/rcpthosts.h"
#include "base/byte.h"
#include "base/case.h"
#include "cdb/cdb.h"
#include "error/error.h"
#include "mail/constmap.h"
#include "mail/control.h"
#include "mem/stralloc.h"
#include "unix/open.h"

namespace {

int flagrh = 0; // 0 no list, 1 loaded, -1 initialisation failed
stralloc rh;    // the entries the set points into, kept for good
struct constmap maprh;
int fdmrh = -1;
stralloc host;

// Calls f with the domain itself, then each suffix starting at a '.',
// longest first, until f answers other than 0.
template <typename F> int each_candidate(const char *d, unsigned int n, F f) {
  int r = f(d, n);
  for (unsigned int i = 0; !r && i < n; ++i)
    if (d[i] == '.') r = f(d + i, n - i);
  return r;
}

} // namespace

int rcpthosts_init(void) {
  flagrh = control_readfile(&rh, "control/rcpthosts", 0);
  if (flagrh != 1) return flagrh;
  if (!constmap_init(&maprh, rh.data, rh.length, 0)) return flagrh = -1;
  fdmrh = open_read("control/morercpthosts.cdb");
  if (fdmrh == -1 && errno != error_noent) return flagrh = -1;
  return 0;
}

int rcpthosts(const char *address, int len) {
  if (flagrh == -1) return -1;
  unsigned int n = static_cast<unsigned int>(len);
  unsigned int at = byte_rchr(address, n, '@');
  if (at == n) return 1;
  if (flagrh == 0) return 0;
  if (!stralloc_copyb(&host, address + at + 1, n - at - 1)) return -1;
  case_lowerb(host.data, host.length);
  if (!host.length) return 0;

  auto in_list = [](const char *c, unsigned int k) { return constmap(&maprh, c, k) ? 1 : 0; };
  if (each_candidate(host.data, host.length, in_list)) return 1;
  if (fdmrh == -1) return 0;
  auto in_db = [](const char *c, unsigned int k) {
    uint32 dlen;
    return cdb_seek(fdmrh, c, k, &dlen);
  };
  return each_candidate(host.data, host.length, in_db);
}
