#include "mail/trigger.h"
#include "unix/ndelay.h"
#include "unix/open.h"

#include <unistd.h>

void triggerpull(void) {
  int fd = open_write("lock/trigger");
  if (fd == -1) return;
  ndelay_on(fd);
  ssize_t ignored = write(fd, "", 1);
  (void)ignored;
  close(fd);
}
