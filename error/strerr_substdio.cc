// The diagnostics for a program that writes through the substdio family
// only: the same names and the same line, on subfderr. strerr_sys and
// strerr_sysinit are the library's own (error/strerr_sys.cc).

#include "error/error.h"
#include "error/strerr.h"
#include "error/strerr_impl.h"
#include "io/subfd.h"

#include <unistd.h>

void strerr_warn(const char *text1, const char *text2, const char *text3, const char *text4,
                 const char *text5, const char *text6, const strerr *chain) {
  strerr_sysinit();
  velmo::diag::line([](const char *t) { substdio_puts(subfderr, t); },
                    [] { substdio_flush(subfderr); }, {text1, text2, text3, text4, text5, text6},
                    chain);
}

void strerr_die(int status, const char *text1, const char *text2, const char *text3,
                const char *text4, const char *text5, const char *text6, const strerr *chain) {
  strerr_warn(text1, text2, text3, text4, text5, text6, chain);
  _exit(status);
}
