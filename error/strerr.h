#ifndef VELMO_ERROR_STRERR_H
#define VELMO_ERROR_STRERR_H

/* One-line diagnostics on descriptor 2: up to six texts, then the texts of
   a chain of records, then a newline. Null texts are skipped. Passing
   &strerr_sys as the chain appends the text of errno as it was when the
   diagnostic was asked for. Output failures are ignored. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct strerr {
  struct strerr *next;
  const char *text1;
  const char *text2;
  const char *text3;
} strerr;

extern strerr strerr_sys;
void strerr_sysinit(void);

void strerr_warn(const char *text1, const char *text2, const char *text3, const char *text4,
                 const char *text5, const char *text6, const strerr *chain);
/* The same line, then _exit(status): no exit handlers, no other flushing. */
void strerr_die(int status, const char *text1, const char *text2, const char *text3,
                const char *text4, const char *text5, const char *text6, const strerr *chain)
    __attribute__((noreturn));

VELMO_END_DECLS

#endif
