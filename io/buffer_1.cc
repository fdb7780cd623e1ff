/*
 * Provides buffered output on descriptor 1 through a static area.
 */
#include "io/buffer.h"

namespace {

char area[BUFFER_OUTSIZE];
buffer record = BUFFER_INIT(buffer_syswrite, 1, area, sizeof area);

} // namespace

buffer *buffer_1 = &record;
