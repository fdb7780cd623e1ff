/*
 * Sets up standard output as a buffered stream, which subfd_read flushes before reading input.
 */
#include "io/subfd.h"

namespace {

char area[SUBSTDIO_OUTSIZE];
substdio record = SUBSTDIO_FDBUF(substdio_syswrite, 1, area, sizeof area);

} // namespace

substdio *subfdout = &record;
