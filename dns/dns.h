#ifndef VELMO_DNS_DNS_H
#define VELMO_DNS_DNS_H

/* The DNS client: names in wire form, the list of resolver servers, address
   and reverse lookups, qualification of partial names, and the query
   transport beneath them.

   A wire-form name is a run of labels (a length byte from 1 to 63, then
   that many bytes) ended by a zero byte, at most 255 bytes in all, held in
   an area from alloc through a pointer variable. The root name is a single
   zero byte.

   Lookups return 0 on success and -1 with errno on failure; a temporary
   failure leaves a value that error_temp calls temporary: error_again when
   a server answered with an error (dns_resolve_tx then holds the last such
   answer, its response code in the low 4 bits of byte 3), the error of the
   system when every server's host refused or could not be reached
   (ECONNREFUSED, EHOSTUNREACH, ...), else error_timeout. The name functions dns_domain_fromdot and
   dns_domain_todot_cat return 1 on success and 0 on failure instead.

   Process-wide state. The client is for one thread at a time: it keeps
   - dns_resolve_tx, the transport record: dns_resolve replaces its reply
     with each answer; a lookup frees it once it has read it, and a reply
     left behind by a failed read is freed by the next dns_resolve;
   - the receive buffer of 64 KiB inside dns_resolve, overwritten by every
     datagram or TCP answer;
   - the wire-form name each lookup last asked or read, and the list of
     exchanges before it is ordered, owned by that lookup's module and
     replaced by its next call;
   - for each server that refused EDNS0, the time until which it is asked
     without it, kept by dns_resolve for 16 servers at most;
   - the server list and the rewrite rules read from the environment and
     /etc/resolv.conf, each cached for 10000 uses or 10 minutes, whichever
     ends first, and read again after that or after a failed read;
   - the state of dns_random, seeded from the kernel and seeded afresh in a
     child after fork. */

#include "../base/export.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

#define DNS_NAME4_DOMAIN 31 /* room for the reverse name of any address */
#define DNS_NAME6_DOMAIN 74 /* the same for IPv6: 32 nibbles, ip6.arpa */

#define DNS_T_A "\0\1"
#define DNS_T_PTR "\0\14"
#define DNS_T_MX "\0\17"
#define DNS_T_TXT "\0\20"
#define DNS_T_AAAA "\0\34"
#define DNS_T_TLSA "\0\64"
#define DNS_C_IN "\0\1"

/* Names. */
int dns_domain_fromdot(char **out, const char *text, unsigned int len);
int dns_domain_todot_cat(stralloc *out, const char *name);
void dns_name4_domain(char name[DNS_NAME4_DOMAIN], const char ip[4]);
/* The ip6.arpa name of an address: one label per hex digit, lowest first. */
void dns_name6_domain(char name[DNS_NAME6_DOMAIN], const char ip[16]);
/* Length of a valid wire-form name, final zero included. */
unsigned int dns_domain_length(const char *name);
/* Releases *name if there is one and sets it to null. */
void dns_domain_free(char **name);

/* Resolver servers: 16 slots of 4 bytes, unused slots zero. These are the
   IPv4 servers; the transport also asks the IPv6 servers of resolv.conf's
   "nameserver" lines, in the order of the file, 16 servers in all. */
int dns_resolvconfip(char list[64]);
/* Rewrite rules for dns_ip4_qualify, each ended by a zero byte. */
int dns_resolvconfrewrite(stralloc *rules);

/* Lookups. */
int dns_ip4(stralloc *out, const stralloc *name);
int dns_ip4_packet(stralloc *out, const char *packet, unsigned int length);
void dns_sortip(char *list, unsigned int length);
int dns_name4(stralloc *out, const char ip[4]);
int dns_name_packet(stralloc *out, const char *packet, unsigned int length);
/* After the rules are applied, a '+' in the name starts a list of
   alternatives, each tried after the part before the first '+':
   "x.a+b.com" is asked as "x.ab.com", "1+2.3.4.5" is the literal
   12.3.4.5. Callers qualifying names taken from mail refuse '+'
   themselves. A search domain that cannot be encoded (a label over 63
   bytes, a name over 255) ends the qualification with a permanent error
   rather than being skipped. */
int dns_ip4_qualify(stralloc *out, stralloc *fqdn, const stralloc *name);
int dns_ip4_qualify_rules(stralloc *out, stralloc *fqdn, const stralloc *name,
                          const stralloc *rules);

/* IPv6: the same shapes with 16-byte addresses. dns_ip6 gives the AAAA
   addresses of a name one after another in random order (an IPv6 address,
   bare or in brackets, is its own answer, without a query); dns_sortip6
   shuffles 16-byte groups; dns_name6 asks the PTR record of ip6.arpa and
   answers like dns_name4; the qualifying forms use the rewrite rules of
   dns_ip4_qualify. */
int dns_ip6(stralloc *out, const stralloc *name);
int dns_ip6_packet(stralloc *out, const char *packet, unsigned int length);
void dns_sortip6(char *list, unsigned int length);
int dns_name6(stralloc *out, const char ip[16]);
int dns_ip6_qualify(stralloc *out, stralloc *fqdn, const stralloc *name);
int dns_ip6_qualify_rules(stralloc *out, stralloc *fqdn, const stralloc *name,
                          const stralloc *rules);

/* Mail exchanges. out holds, for each exchange, its preference as 2 bytes
   in network order, its name as text (as dns_domain_todot_cat writes it)
   and a 0 byte; sorted by preference, in random order among equal
   preferences. The result says what the name has:
     DNS_MX_FOUND    exchanges, in out;
     DNS_MX_NONE     the name exists but has no MX record (mail goes to the
                     name's own addresses); out is empty;
     DNS_MX_NXDOMAIN the name does not exist; out is empty;
     DNS_MX_NULL     a null MX (one record, exchange "."): the domain takes
                     no mail; out holds that record, "\0\0.\0".
   A "." among other exchanges is no null MX and comes back as an exchange.
   -1 with errno on failure, as for the other lookups. */
#define DNS_MX_FOUND 0
#define DNS_MX_NONE 1
#define DNS_MX_NXDOMAIN 2
#define DNS_MX_NULL 3
int dns_mx(stralloc *out, const stralloc *name);
int dns_mx_packet(stralloc *out, const char *packet, unsigned int length);

/* Text records. out holds one result per TXT record, in the order of the
   answer: the length of the record's character-strings joined, 2 bytes in
   network order, then those bytes, which may be any bytes, zero included.
   No record, or no such name: out is empty. 0, or -1 with errno. */
int dns_txt(stralloc *out, const stralloc *name);
int dns_txt_packet(stralloc *out, const char *packet, unsigned int length);

/* TLSA records, asked of the name the caller forms ("_25._tcp.mx.example").
   out holds one result per TLSA record, in the order of the answer: the
   certificate usage, the selector and the matching type, one byte each,
   then the length of the association data as 2 bytes in network order,
   then those bytes. No record, or no such name: out is empty. A record
   shorter than 3 bytes fails with error_proto. 0, or -1 with errno. */
int dns_tlsa(stralloc *out, const stralloc *name);
int dns_tlsa_packet(stralloc *out, const char *packet, unsigned int length);

/* Authenticated answers. Trust in the servers follows the C library's
   rule: only when "options trust-ad" is in /etc/resolv.conf, or trust-ad is
   a word of the environment variable RES_OPTIONS (read with the server
   list, and cached like it). Then every query carries the AD bit and the
   AD bit of a reply is believed; otherwise no query carries it and no
   answer is authenticated, whatever the server says.
   dns_authenticated tells, like errno, about the last lookup of this
   process (dns_ip4, dns_ip6, dns_name4, dns_name6, dns_mx, dns_txt,
   dns_tlsa, the qualifying forms): 1 when every reply it used carried the
   AD bit from a trusted server; 0 when one did not, when the lookup
   failed, when trust is off, and when it used no reply (an address
   literal). */
int dns_authenticated(void);

/* The answer readers (the lookups' *_packet functions) step over as many
   questions as the header counts, none or several, then read the answers.

   Packets. Each returns the position after what it read, or 0 (errno
   error_proto) when that does not lie within the packet. Compression
   pointers are followed only backwards, names longer than 255 bytes and
   labels of other types are refused. */
unsigned int dns_packet_copy(const char *packet, unsigned int length, unsigned int pos, char *out,
                             unsigned int count);
unsigned int dns_packet_skipname(const char *packet, unsigned int length, unsigned int pos);
unsigned int dns_packet_getname(const char *packet, unsigned int length, unsigned int pos,
                                char **name);

/* A uniformly distributed number from 0 to n - 1 (0 when n < 2), from a
   generator seeded by the kernel and reseeded in a child after fork. */
unsigned int dns_random(unsigned int n);

/* The query transport (its checks of replies, random letter case and DNS
   cookies, and VORNEXDNSOFF: dns_resolve(3)). After dns_resolve returns 0,
   reply holds the whole
   answer message of reply_length bytes. */
typedef struct dns_transmission {
  char *reply;
  unsigned int reply_length;
} dns_transmission;

extern dns_transmission dns_resolve_tx;

int dns_resolve(const char *name, const char type[2]);
void dns_transmit_free(dns_transmission *tx);

VELMO_END_DECLS

#endif
