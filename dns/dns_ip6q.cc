/*
 * Qualifies partial names for IPv6 by handing dns_ip6 to the shared qualify as its lookup.
 */
#include "dns/dns.h"
#include "dns/qualify_impl.h"
#include "dns/trust_impl.h"

int dns_ip6_qualify_rules(stralloc *out, stralloc *fqdn, const stralloc *name,
                          const stralloc *rules) {
  return velmo::dns::qualify(out, fqdn, name, rules, dns_ip6);
}

int dns_ip6_qualify(stralloc *out, stralloc *fqdn, const stralloc *name) {
  // Cleared before the rules are read, so a failure there does not leave the previous lookup's
  // result standing.
  velmo::dns::lookup_begin();
  static stralloc rules;
  if (dns_resolvconfrewrite(&rules) == -1) return -1;
  return dns_ip6_qualify_rules(out, fqdn, name, &rules);
}
