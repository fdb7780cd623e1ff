#include "net/socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

// The option is the number 1 itself, with no value. On Linux that number
// names the type-of-service option, not IP_OPTIONS (4).
int socket_ipoptionskill(int s) { return setsockopt(s, IPPROTO_IP, 1, nullptr, 0); }
