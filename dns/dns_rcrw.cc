#include "base/byte.h"
#include "base/str.h"
#include "dns/dns.h"
#include "dns/rcache_impl.h"
#include "dns/resolvconf_impl.h"
#include "unix/env.h"

// The search domains of the standard resolver settings become one rule:
// a single-label name (no dot, not an address) is tried with each domain
// in turn and finally alone, "?:+.d1+.d2+". LOCALDOMAIN, when set, takes
// the place of the last "search" or "domain" line of /etc/resolv.conf.

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool keyword(const char *line, unsigned int len, const char *word, unsigned int k) {
  return len > k && byte_equal(line, k, word) && blank(line[k]);
}

} // namespace

namespace velmo::dns {

// A domain holding "+" would read as more alternatives, and a zero byte
// would end the rule: such domains are left out.
int rules_from_domains(stralloc *rules, const char *x, unsigned int len) {
  if (!stralloc_copys(rules, "?:")) return -1;
  unsigned int empty = rules->length;
  unsigned int i = 0;
  while (i < len) {
    while (i < len && blank(x[i])) ++i;
    unsigned int start = i;
    while (i < len && !blank(x[i])) ++i;
    unsigned int n = i - start;
    if (!n || byte_chr(x + start, n, '+') < n || byte_chr(x + start, n, 0) < n) continue;
    if (!stralloc_cats(rules, "+.") || !stralloc_catb(rules, x + start, n)) return -1;
  }
  if (rules->length == empty) return stralloc_copys(rules, "") ? 0 : -1;
  return stralloc_cats(rules, "+") && stralloc_append(rules, "") ? 0 : -1;
}

int rules_from_conf(stralloc *rules, const char *data, unsigned int length) {
  const char *found = nullptr;
  unsigned int foundlen = 0;
  each_line(data, length, [&](const char *line, unsigned int len) {
    if (keyword(line, len, "search", 6) || keyword(line, len, "domain", 6)) {
      found = line + 7;
      foundlen = len - 7;
    }
    return true;
  });
  return rules_from_domains(rules, found, foundlen);
}

} // namespace velmo::dns

namespace {

stralloc rules;
dns_rcache cache;
stralloc data;

int load() {
  if (const char *x = env_get("LOCALDOMAIN"))
    return velmo::dns::rules_from_domains(&rules, x, str_len(x));
  int r = velmo::dns::read_resolvconf(&data);
  if (r == -1) return -1;
  if (!r) return stralloc_copys(&rules, "") ? 0 : -1;
  return velmo::dns::rules_from_conf(&rules, data.data, data.length);
}

} // namespace

int dns_resolvconfrewrite(stralloc *out) {
  if (dns_rcache_use(&cache, load) == -1) return -1;
  return stralloc_copy(out, &rules) ? 0 : -1;
}
