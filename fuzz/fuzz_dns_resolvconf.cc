// Arbitrary text as a VORNEXIP value, as /etc/resolv.conf and as
// LOCALDOMAIN: the readers stay inside the text, find at most 16 servers,
// and make either no rule or one rule "?:+...+" ended by its zero byte.
#include "base/byte.h"
#include "dns/resolvconf_impl.h"
#include "mem/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check_rules(const stralloc &rules) {
  if (!rules.length) return;
  if (rules.length < 4 || std::memcmp(rules.data, "?:+", 3) != 0) std::abort();
  if (rules.data[rules.length - 2] != '+' || rules.data[rules.length - 1] != 0) std::abort();
  if (byte_chr(rules.data, rules.length, 0) != rules.length - 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const char *text = reinterpret_cast<const char *>(data);
  char ip[64];

  std::vector<char> env(text, text + size);
  env.push_back(0);
  if (velmo::dns::servers_from_env(env.data(), ip) > 16) std::abort();

  std::vector<char> conf(text, text + size);
  conf.push_back('\n');
  if (velmo::dns::servers_from_conf(conf.data(), static_cast<unsigned int>(conf.size()), ip) > 16)
    std::abort();

  stralloc rules = {};
  if (velmo::dns::rules_from_conf(&rules, text, static_cast<unsigned int>(size)) == 0)
    check_rules(rules);
  if (velmo::dns::rules_from_domains(&rules, env.data(),
                                     static_cast<unsigned int>(std::strlen(env.data()))) == 0)
    check_rules(rules);
  alloc_free(rules.data);
  return 0;
}
