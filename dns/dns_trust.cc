#include "base/byte.h"
#include "base/str.h"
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

stralloc data;
bool trusted;
bool settled; // trusted was taken from a reading of resolv.conf

} // namespace

namespace velmo::dns {

void trust_settle(const char *conf, unsigned int length) {
  trusted = trust_from(conf, length, env_get("RES_OPTIONS"));
  settled = true;
}

// Settings that cannot be read trust nothing but what the environment
// says, and are read again at the next call.
void trust_reload() {
  int r = read_resolvconf(&data);
  trust_settle(data.data, r == 1 ? data.length : 0);
  settled = r != -1;
}

bool trust_ad() {
  if (!settled) trust_reload();
  return trusted;
}

} // namespace velmo::dns
