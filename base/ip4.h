#ifndef VELMO_BASE_IP4_H
#define VELMO_BASE_IP4_H

/* IPv4 addresses: 4 bytes in network order, shown as a dotted quad. */

#include "export.h"

VELMO_BEGIN_DECLS

#define IP4_FMT 20 /* room for "255.255.255.255" */

unsigned int ip4_scan(const char *s, char ip[4]);
unsigned int ip4_fmt(char *s, const char ip[4]);

VELMO_END_DECLS

#endif
