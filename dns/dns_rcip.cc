#include "base/byte.h"
#include "base/ip4.h"
#include "dns/dns.h"
#include "dns/rcache_impl.h"
#include "dns/resolvconf_impl.h"
#include "io/readclose.h"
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
  unsigned int i = 0;
  while (i < length && slots < 16) {
    const char *line = data + i;
    unsigned int len = byte_chr(line, length - i, '\n');
    i += len + 1;
    if (len < 11 || !byte_equal(line, 10, "nameserver") || (line[10] != ' ' && line[10] != '\t'))
      continue;
    unsigned int j = 11;
    while (line[j] == ' ' || line[j] == '\t') ++j;
    // ip4_scan stops at the line feed that ends every line.
    if (ip4_scan(line + j, ip + 4 * slots)) ++slots;
  }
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
    switch (openreadclose("/etc/resolv.conf", &data, 64)) {
    case -1:
      return -1;
    case 1:
      if (!stralloc_append(&data, "\n")) return -1;
      slots = velmo::dns::servers_from_conf(data.data, data.length, ip);
    }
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
  if (!dns_rcache_fresh(&cache)) {
    if (load() == -1) return -1;
    dns_rcache_loaded(&cache);
  }
  byte_copy(list, 64, ip);
  return 0;
}
