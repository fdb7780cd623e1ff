#include "base/byte.h"
#include "base/ip4.h"
#include "dns/dns.h"
#include "dns/rcache_impl.h"
#include "dns/resolvconf_impl.h"
#include "unix/env.h"

namespace velmo::dns {

unsigned int servers_from_env(const char *x, char ip[64]) {
  unsigned int slots = 0;
  while (slots < 16 && *x) {
    if (*x == '.') {
      ++x;
      continue;
    }
    unsigned int n = ip4_scan(x, ip + 4 * slots);
    if (!n) break;
    ++slots;
    x += n;
  }
  return slots;
}

unsigned int servers_from_conf(const char *data, unsigned int length, char ip[64]) {
  unsigned int slots = 0;
  each_line(data, length, [&](const char *line, unsigned int len) {
    if (len < 11 || !byte_equal(line, 10, "nameserver") || (line[10] != ' ' && line[10] != '\t'))
      return true;
    unsigned int j = 11;
    while (line[j] == ' ' || line[j] == '\t') ++j;
    // ip4_scan stops at the line feed that ends every line.
    if (ip4_scan(line + j, ip + 4 * slots)) ++slots;
    return slots < 16;
  });
  return slots;
}

} // namespace velmo::dns

namespace {

char ip[64];
dns_rcache cache;
stralloc data;

int load() {
  unsigned int slots = 0;
  if (const char *x = env_get("VORNEXIP")) slots = velmo::dns::servers_from_env(x, ip);
  if (!slots) {
    int r = velmo::dns::read_resolvconf(&data);
    if (r == -1) return -1;
    if (r) slots = velmo::dns::servers_from_conf(data.data, data.length, ip);
  }
  if (!slots) {
    byte_copy(ip, 4, "\177\0\0\1");
    slots = 1;
  }
  byte_zero(ip + 4 * slots, 64 - 4 * slots);
  return 0;
}

} // namespace

int dns_resolvconfip(char list[64]) {
  if (dns_rcache_use(&cache, load) == -1) return -1;
  byte_copy(list, 64, ip);
  return 0;
}
