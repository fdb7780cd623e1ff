/*
 * Exits 0 when the compile-time SPAWN_LIMIT lies within 1 to 255; otherwise reports which bound
 * was crossed and exits 1.
 */
#include "io/subfd.h"

#include <unistd.h>

#ifndef SPAWN_LIMIT
#error "SPAWN_LIMIT must be set from conf-spawn"
#endif

namespace {

const int limit = SPAWN_LIMIT;

} // namespace

int main() {
  if (limit >= 1 && limit <= 255) _exit(0);
  substdio_puts(subfderr, limit < 1 ? "Oops. You have set conf-spawn lower than 1.\n"
                                    : "Oops. You have set conf-spawn higher than 255.\n");
  substdio_flush(subfderr);
  _exit(1);
}
