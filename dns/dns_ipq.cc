#include "base/byte.h"
#include "base/case.h"
#include "base/str.h"
#include "dns/dns.h"
#include "dns/qualify_impl.h"
#include "dns/trust_impl.h"

// A rule is an operator byte, a pattern, ":" and a replacement, ended by a
// zero byte. The pattern is matched, without regard to letter case, against
// the end of the name:
//   =  the whole name equals the pattern; the pattern is replaced
//   *  the name ends with the pattern; the ending is replaced
//   ?  as *, but only when what comes before is one label, not an address
//   -  the name ends with the pattern; the whole name is replaced

namespace {

int apply(stralloc *fqdn, const char *rule) {
  char op = rule[0];
  if (op != '=' && op != '*' && op != '?' && op != '-') return 0;
  const char *pattern = rule + 1;
  unsigned int k = str_chr(pattern, ':');
  if (!pattern[k]) return 0;
  unsigned int n = fqdn->length;
  if (k > n) return 0;
  if (op == '=' && k != n) return 0;
  if (case_diffb(fqdn->data + n - k, k, pattern)) return 0;
  if (op == '?') {
    for (unsigned int i = 0; i < n - k; ++i) {
      char c = fqdn->data[i];
      if (c == '.' || c == '[' || c == ']' || c == ':') return 0; // ':' only in IPv6 addresses
    }
  }
  fqdn->length = op == '-' ? 0 : n - k;
  return stralloc_cats(fqdn, pattern + k + 1) ? 0 : -1;
}

int rewrite(stralloc *fqdn, const stralloc *rules) {
  unsigned int i = 0;
  while (i < rules->length) {
    unsigned int end = i + byte_chr(rules->data + i, rules->length - i, 0);
    if (end == rules->length) break; // an unfinished rule is no rule
    if (apply(fqdn, rules->data + i) == -1) return -1;
    i = end + 1;
  }
  return 0;
}

} // namespace

namespace velmo::dns {

int qualify(stralloc *out, stralloc *fqdn, const stralloc *name, const stralloc *rules,
            int (*lookup)(stralloc *, const stralloc *)) {
  lookup_begin();
  if (!stralloc_copy(fqdn, name)) return -1;
  if (rewrite(fqdn, rules) == -1) return -1;

  unsigned int plus = byte_chr(fqdn->data, fqdn->length, '+');
  if (plus == fqdn->length) return lookup(out, fqdn);

  // fqdn is base+alt1+alt2...; each alternative in turn is moved down to
  // follow the base, and the ones behind it stay where they are.
  unsigned int i = plus + 1;
  for (;;) {
    unsigned int j = i + byte_chr(fqdn->data + i, fqdn->length - i, '+');
    unsigned int total = fqdn->length;
    byte_copy(fqdn->data + plus, j - i, fqdn->data + i);
    fqdn->length = plus + (j - i);
    if (lookup(out, fqdn) == -1) return -1;
    if (out->length || j == total) return 0;
    fqdn->length = total;
    i = j + 1;
  }
}

} // namespace velmo::dns

int dns_ip4_qualify_rules(stralloc *out, stralloc *fqdn, const stralloc *name,
                          const stralloc *rules) {
  return velmo::dns::qualify(out, fqdn, name, rules, dns_ip4);
}

int dns_ip4_qualify(stralloc *out, stralloc *fqdn, const stralloc *name) {
  velmo::dns::lookup_begin();
  static stralloc rules;
  if (dns_resolvconfrewrite(&rules) == -1) return -1;
  return dns_ip4_qualify_rules(out, fqdn, name, &rules);
}
