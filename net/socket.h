#ifndef VELMO_NET_SOCKET_H
#define VELMO_NET_SOCKET_H

/* IPv4 and IPv6 sockets. Addresses are 4 or 16 bytes in network order,
   ports plain numbers; the system's address record stays inside these
   operations. IPv6 addresses carry no scope, so a link-local address that
   needs an interface is out of reach; whether an IPv6 socket also carries
   IPv4-mapped traffic is the system's default. Failures return -1 with
   errno as the system call left it. */

#include "../base/export.h"
#include "../base/uint16.h"

VELMO_BEGIN_DECLS

/* New sockets, both already non-blocking. */
int socket_udp(void);
int socket_tcp(void);

int socket_bind4(int s, const char ip[4], uint16 port);
int socket_bind4_reuse(int s, const char ip[4], uint16 port);
int socket_connect4(int s, const char ip[4], uint16 port);
/* 1 once a started connection (of either family) is established; 0 otherwise, with the
   failed connection's error in errno. */
int socket_connected(int s);
int socket_local4(int s, char ip[4], uint16 *port);

/* The same for IPv6. socket_local6 and socket_remote6 (the peer's
   address) fail with EAFNOSUPPORT on a socket of another family. */
int socket_udp6(void);
int socket_tcp6(void);
int socket_bind6(int s, const char ip[16], uint16 port);
int socket_bind6_reuse(int s, const char ip[16], uint16 port);
int socket_connect6(int s, const char ip[16], uint16 port);
int socket_local6(int s, char ip[16], uint16 *port);
int socket_remote6(int s, char ip[16], uint16 *port);

/* Asks for a receive buffer of size bytes, stepping down by 1/32 while the
   system refuses and the size stays at 1024 or more. */
void socket_tryreservein(int s, int size);
int socket_tcpnodelay(int s);
int socket_ipoptionskill(int s);

VELMO_END_DECLS

#endif
