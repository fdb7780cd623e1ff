#ifndef VELMO_BASE_IP4_H
#define VELMO_BASE_IP4_H

/* IPv4 addresses: 4 bytes in network order, shown as a dotted quad. */

#ifdef __cplusplus
extern "C" {
#endif

#define IP4_FMT 20 /* room for "255.255.255.255" */

unsigned int ip4_scan(const char *s, char ip[4]);
unsigned int ip4_fmt(char *s, const char ip[4]);

#ifdef __cplusplus
}
#endif

#endif
