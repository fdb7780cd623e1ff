/*
 * Returns 1 for errors that may pass on a later try and 0 for the rest.
 */
#include "error/error.h"

int error_temp(int e) {
  // Tested outside the switch since error_wouldblock and error_again may be equal, and duplicate
  // case labels do not compile.
  if (e == error_intr || e == error_nomem || e == error_txtbsy || e == error_io ||
      e == error_timeout || e == error_wouldblock || e == error_again)
    return 1;
  switch (e) {
  case EDEADLK:
  case EBUSY:
  case ENFILE:
  case EMFILE:
  case EFBIG:
  case ENOSPC:
  case ENETDOWN:
  case ENETUNREACH:
  case ENETRESET:
  case ECONNABORTED:
  case ECONNRESET:
  case ENOBUFS:
  case ETOOMANYREFS:
  case ECONNREFUSED:
  case EHOSTDOWN:
  case EHOSTUNREACH:
  case EUSERS:
  case EDQUOT:
  case ESTALE:
  case ENOLCK:
    return 1;
  default:
    return 0;
  }
}
