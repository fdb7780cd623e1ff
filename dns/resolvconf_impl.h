#ifndef VELMO_DNS_RESOLVCONF_IMPL_H
#define VELMO_DNS_RESOLVCONF_IMPL_H

// The readers of the resolver settings, apart from their caches.

#include "base/byte.h"
#include "mem/stralloc.h"

namespace velmo::dns {

// Reads /etc/resolv.conf into data and adds a line feed, so that every line
// ends with one: 1, or 0 when the file does not exist, or -1 with errno.
int read_resolvconf(stralloc *data);

// Calls line(start, length) for each line of text (line feeds excluded)
// until it returns false.
template <class Line> void each_line(const char *data, unsigned int length, Line &&line) {
  unsigned int i = 0;
  while (i < length) {
    unsigned int len = byte_chr(data + i, length - i, '\n');
    if (!line(data + i, len)) return;
    i += len + 1;
  }
}

// Addresses of a VORNEXIP value into the 16 slots of ip; the count found.
unsigned int servers_from_env(const char *text, char ip[64]);
// Addresses of the "nameserver" lines of resolv.conf text, which ends with a
// line feed; the count found.
unsigned int servers_from_conf(const char *data, unsigned int length, char ip[64]);

// Addresses of the "nameserver" lines, IPv4 and IPv6 alike, into the 16
// slots of 16 bytes of ip in the order of the text, IPv4 ones as
// IPv4-mapped addresses; the count found.
unsigned int all_servers_from_conf(const char *data, unsigned int length, char ip[256]);

// The servers the query transport asks: those of dns_resolvconfip, IPv4 as
// IPv4-mapped, except that IPv6 "nameserver" lines count too, in the order
// of the file. Unused slots are zero. Shares dns_resolvconfip's cache.
int resolvconf_servers(char list[256]);

inline constexpr char v4mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};

// The rewrite rule for a list of blank-separated search domains (from
// LOCALDOMAIN), or for the last "search" or "domain" line of resolv.conf
// text: rules becomes that rule, or empty. 0, or -1 when memory ran out.
int rules_from_domains(stralloc *rules, const char *domains, unsigned int length);
int rules_from_conf(stralloc *rules, const char *data, unsigned int length);

} // namespace velmo::dns

#endif
