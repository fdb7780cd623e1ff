#include "net/socket.h"
#include "unix/ndelay.h"

#include <sys/socket.h>
#include <unistd.h>

int socket_udp(void) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == -1) return -1;
  if (ndelay_on(s) == -1) {
    close(s);
    return -1;
  }
  return s;
}
