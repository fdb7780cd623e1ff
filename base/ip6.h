#ifndef VELMO_BASE_IP6_H
#define VELMO_BASE_IP6_H

/* IPv6 addresses: 16 bytes in network order.

   ip6_scan reads the longest prefix of s that is an address in one of the
   text forms of RFC 4291: eight groups of one to four hex digits (either
   case) separated by colons, "::" once for one or more zero groups, and the
   last two groups optionally written as a dotted quad (decimal, no leading
   zeros). It returns the number of bytes read, or 0, leaving ip untouched,
   when no prefix is an address.

   ip6_fmt writes the canonical text of RFC 5952: lower-case hex without
   leading zeros, the longest run of two or more zero groups (the first of
   equal runs) as "::", and an IPv4-mapped address as ::ffff:a.b.c.d. No NUL
   is written; a null s writes nothing and returns the length. */

#include "export.h"

VELMO_BEGIN_DECLS

#define IP6_FMT 40 /* room for "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff" */

unsigned int ip6_scan(const char *s, char ip[16]);
unsigned int ip6_fmt(char *s, const char ip[16]);

VELMO_END_DECLS

#endif
