#ifndef VELMO_INSTALL_CONSTGEN_IMPL_H
#define VELMO_INSTALL_CONSTGEN_IMPL_H

// What the four constant generators share: their own output stream on
// descriptor 1 and the definition line "int NAME = VALUE;".

#include "base/fmt.h"
#include "io/substdio.h"

#include <unistd.h>

namespace {

char outarea[256];
substdio ssout = SUBSTDIO_FDBUF(substdio_syswrite, 1, outarea, sizeof outarea);

void out(const char *s) {
  if (substdio_puts(&ssout, s) == -1) _exit(111);
}

[[noreturn]] void define(void (*put)(const char *), const char *name, unsigned long value) {
  char digits[FMT_ULONG];
  digits[fmt_ulong(digits, value)] = 0;
  put("int ");
  put(name);
  put(" = ");
  put(digits);
  put(";\n");
  _exit(substdio_flush(&ssout) == -1 ? 111 : 0);
}

} // namespace

#endif
