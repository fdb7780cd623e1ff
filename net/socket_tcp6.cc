/*
 * Opens an IPv6 stream socket that is non-blocking from creation.
 */
#include "net/sockaddr_impl.h"
#include "net/socket.h"

int socket_tcp6(void) { return velmo::net::open_socket(AF_INET6, SOCK_STREAM); }
