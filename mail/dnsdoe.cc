/*
 * Turns a failed lookup's result into a message and an exit status.
 */
#include "mail/dnsdoe.h"
#include "io/subfd.h"

#include <unistd.h>

void dnsdoe(int r) {
  const char *text;
  int status;
  switch (r) {
  case -1:
    text = "soft error\n", status = 111;
    break;
  case -2:
    text = "hard error\n", status = 100;
    break;
  case -3:
    text = "out of memory\n", status = 111;
    break;
  default:
    return;
  }
  substdio_putsflush(subfderr, text);
  // _exit flushes nothing, so the text had to be flushed above, and output still waiting in
  // subfdout is lost.
  _exit(status);
}
