/*
 * Sets up standard error as an output stream; short texts wait in its 256 bytes until flushed.
 */
#include "io/subfd.h"

namespace {

char area[256];
substdio record = SUBSTDIO_FDBUF(substdio_syswrite, 2, area, sizeof area);

} // namespace

substdio *subfderr = &record;
