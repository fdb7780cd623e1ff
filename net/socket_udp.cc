/*
 * Opens an IPv4 datagram socket that is non-blocking from creation.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

int socket_udp(void) { return velmo::net::open_socket(AF_INET, SOCK_DGRAM); }
