/*
 * Works out which resolver servers to ask, from VORNEXIP or else from the nameserver lines of
 * resolv.conf. load fills two lists of 16 slots: ip holds 4 bytes a slot and IPv4 servers only,
 * all holds 16 bytes a slot with IPv4 in mapped form. Both public readers go through the one cache
 * before they copy their list out.
 */
#include "base/byte.h"
#include "base/ip4.h"
#include "base/ip6.h"
#include "dns/dns.h"
#include "dns/rcache_impl.h"
#include "dns/resolvconf_impl.h"
#include "dns/trust_impl.h"
#include "unix/env.h"

namespace velmo::dns {

// Dots before and between addresses are skipped. The first text that is no address ends the list,
// and the servers found before it are kept.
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

namespace {

// The address text of a "nameserver" line, or null.
const char *nameserver(const char *line, unsigned int len) {
  if (len < 11 || !byte_equal(line, 10, "nameserver") || (line[10] != ' ' && line[10] != '\t'))
    return nullptr;
  // This needs no bound, since the line feed at the end of the line stops it.
  unsigned int j = 11;
  while (line[j] == ' ' || line[j] == '\t') ++j;
  return line + j;
}

} // namespace

unsigned int servers_from_conf(const char *data, unsigned int length, char ip[64]) {
  unsigned int slots = 0;
  each_line(data, length, [&](const char *line, unsigned int len) {
    const char *x = nameserver(line, len);
    // ip4_scan stops at the line feed that ends every line.
    if (x && ip4_scan(x, ip + 4 * slots)) ++slots;
    return slots < 16;
  });
  return slots;
}

unsigned int all_servers_from_conf(const char *data, unsigned int length, char ip[256]) {
  unsigned int slots = 0;
  each_line(data, length, [&](const char *line, unsigned int len) {
    const char *x = nameserver(line, len);
    if (!x) return true;
    char *slot = ip + 16 * slots;
    // An address with a zone ("fe80::1%eth0") cannot be reached without
    // it, and these addresses carry none: such a line is left out.
    unsigned int n = ip6_scan(x, slot);
    // An address refused here may leave bytes in the slot. As slots does not advance, the next
    // server or the filling at the end of load overwrites them.
    if (n && (x[n] == ' ' || x[n] == '\t' || x[n] == '\n')) {
      ++slots;
    } else if (!n && ip4_scan(x, slot + 12)) {
      byte_copy(slot, 12, v4mapped);
      ++slots;
    }
    return slots < 16;
  });
  return slots;
}

} // namespace velmo::dns

namespace {

char ip[64], all[256];
dns_rcache cache;
stralloc data;

int load() {
  unsigned int slots = 0, all_slots = 0;
  if (const char *x = env_get("VORNEXIP")) slots = velmo::dns::servers_from_env(x, ip);
  if (slots) {
    for (unsigned int i = 0; i < slots; ++i) {
      byte_copy(all + 16 * i, 12, velmo::dns::v4mapped);
      byte_copy(all + 16 * i + 12, 4, ip + 4 * i);
    }
    all_slots = slots;
    velmo::dns::trust_reload();
  } else {
    int r = velmo::dns::read_resolvconf(&data);
    if (r == -1) return -1;
    // When there is no file, r is 0 and the length passed is 0, whatever data still holds.
    velmo::dns::trust_settle(data.data, r ? data.length : 0);
    if (r) {
      slots = velmo::dns::servers_from_conf(data.data, data.length, ip);
      all_slots = velmo::dns::all_servers_from_conf(data.data, data.length, all);
    }
  }
  if (!slots) {
    byte_copy(ip, 4, "\177\0\0\1");
    slots = 1;
  }
  if (!all_slots) {
    byte_copy(all, 16, velmo::dns::v4mapped);
    byte_copy(all + 12, 4, ip);
    all_slots = 1;
  }
  // A zero slot marks the end of use, and dns_resolve skips it. Two servers leave 56 bytes to
  // clear in ip and 224 in all.
  byte_zero(ip + 4 * slots, 64 - 4 * slots);
  byte_zero(all + 16 * all_slots, 256 - 16 * all_slots);
  return 0;
}

} // namespace

int dns_resolvconfip(char list[64]) {
  if (dns_rcache_use(&cache, load) == -1) return -1;
  byte_copy(list, 64, ip);
  return 0;
}

namespace velmo::dns {

int resolvconf_servers(char list[256]) {
  if (dns_rcache_use(&cache, load) == -1) return -1;
  byte_copy(list, 256, all);
  return 0;
}

} // namespace velmo::dns
