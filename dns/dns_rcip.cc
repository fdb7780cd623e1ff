#include "base/byte.h"
#include "base/ip4.h"
#include "dns/dns.h"
#include "dns/rcache_impl.h"
#include "io/readclose.h"
#include "unix/env.h"

namespace {

char ip[64];
dns_rcache cache;
stralloc data;

unsigned int from_env(const char *x) {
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

// Lines "nameserver ADDRESS", keyword at the very start; data ends with "\n".
unsigned int from_file() {
  unsigned int slots = 0;
  unsigned int i = 0;
  while (i < data.length && slots < 16) {
    const char *line = data.data + i;
    unsigned int len = byte_chr(line, data.length - i, '\n');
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

int load() {
  unsigned int slots = 0;
  if (const char *x = env_get("VORNEXIP")) slots = from_env(x);
  if (!slots) {
    switch (openreadclose("/etc/resolv.conf", &data, 64)) {
    case -1:
      return -1;
    case 1:
      if (!stralloc_append(&data, "\n")) return -1;
      slots = from_file();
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
