/*
 * Writes a diagnostic as one line through buffer_2 and flushes it; the fatal form does the same,
 * then ends the process.
 */
#include "error/strerr.h"
#include "error/strerr_impl.h"
#include "io/buffer.h"

#include <unistd.h>

void strerr_warn(const char *text1, const char *text2, const char *text3, const char *text4,
                 const char *text5, const char *text6, const strerr *chain) {
  // Before any output: writing may change errno.
  strerr_sysinit();
  velmo::diag::line([](const char *t) { buffer_puts(buffer_2, t); }, [] { buffer_flush(buffer_2); },
                    {text1, text2, text3, text4, text5, text6}, chain);
}

void strerr_die(int status, const char *text1, const char *text2, const char *text3,
                const char *text4, const char *text5, const char *text6, const strerr *chain) {
  strerr_warn(text1, text2, text3, text4, text5, text6, chain);
  // _exit flushes nothing, so the line gets out only because strerr_warn has already flushed
  // buffer_2.
  _exit(status);
}
