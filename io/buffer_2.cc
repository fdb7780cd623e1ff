#include "io/buffer.h"

namespace {

// Large enough that a diagnostic line leaves in one write.
char area[1024];
buffer record = BUFFER_INIT(buffer_syswrite, 2, area, sizeof area);

} // namespace

buffer *buffer_2 = &record;
