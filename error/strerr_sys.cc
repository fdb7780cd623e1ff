/*
 * Fills one shared record with errno's current text, replacing the last.
 */
#include "error/error.h"
#include "error/strerr.h"

strerr strerr_sys;

void strerr_sysinit(void) {
  strerr_sys.next = nullptr;
  strerr_sys.text1 = error_str(errno);
  strerr_sys.text2 = "";
  strerr_sys.text3 = "";
}
