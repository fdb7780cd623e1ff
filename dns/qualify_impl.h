#ifndef VELMO_DNS_QUALIFY_IMPL_H
#define VELMO_DNS_QUALIFY_IMPL_H

// Qualification with the rewrite rules, for any address lookup: fqdn
// becomes name rewritten, and the first of its "+" alternatives that has
// addresses is looked up (see dns_ipq.cc).

#include "mem/stralloc.h"

namespace velmo::dns {

int qualify(stralloc *out, stralloc *fqdn, const stralloc *name, const stralloc *rules,
            int (*lookup)(stralloc *, const stralloc *));

} // namespace velmo::dns

#endif
