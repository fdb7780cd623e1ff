#include "base/byte.h"
#include "base/str.h"
#include "dns/rcache_impl.h"
#include "dns/resolvconf_impl.h"
#include "dns/trust_impl.h"
#include "unix/env.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Whether word is one of the blank-separated words of x[0..len).
bool has_word(const char *x, unsigned int len, const char *word) {
  unsigned int k = str_len(word), i = 0;
  while (i < len) {
    while (i < len && blank(x[i])) ++i;
    unsigned int start = i;
    while (i < len && !blank(x[i])) ++i;
    if (i - start == k && byte_equal(x + start, k, word)) return true;
  }
  return false;
}

} // namespace

namespace velmo::dns {

bool trust_from(const char *data, unsigned int length, const char *res_options) {
  if (res_options && has_word(res_options, str_len(res_options), "trust-ad")) return true;
  bool found = false;
  each_line(data, length, [&](const char *line, unsigned int len) {
    if (len > 7 && byte_equal(line, 7, "options") && blank(line[7]))
      found = has_word(line + 8, len - 8, "trust-ad");
    return !found;
  });
  return found;
}

} // namespace velmo::dns

namespace {

dns_rcache cache;
stralloc data;
bool trusted;

// Settings that cannot be read trust nothing but what the environment
// says, and are read again at the next call.
int load() {
  int r = velmo::dns::read_resolvconf(&data);
  trusted = velmo::dns::trust_from(data.data, r == 1 ? data.length : 0, env_get("RES_OPTIONS"));
  return r == -1 ? -1 : 0;
}

} // namespace

namespace velmo::dns {

bool trust_ad() {
  dns_rcache_use(&cache, load);
  return trusted;
}

} // namespace velmo::dns
