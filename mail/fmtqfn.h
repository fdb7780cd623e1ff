#ifndef VELMO_MAIL_FMTQFN_H
#define VELMO_MAIL_FMTQFN_H

/* Queue file paths: dirslash, then for a split directory the subdirectory
   id mod auto_split and '/', then the id; then a NUL. Returns the bytes
   written, NUL included; a null s writes nothing and returns the same. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

unsigned int fmtqfn(char *s, const char *dirslash, unsigned long id, int flagsplit);

VELMO_END_DECLS

#endif
