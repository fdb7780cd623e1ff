/*
 * Loads resolv.conf for the server and search domain readers.
 */
#include "dns/resolvconf_impl.h"
#include "io/readclose.h"

namespace velmo::dns {

int read_resolvconf(stralloc *data) {
  int r = openreadclose("/etc/resolv.conf", data, 64);
  if (r != 1) return r;
  // The blank skipping in nameserver has no bound and needs this to stop.
  return stralloc_append(data, "\n") ? 1 : -1;
}

} // namespace velmo::dns
