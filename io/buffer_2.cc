#include "io/buffer.h"

// Large enough that a diagnostic line leaves in one write.
static char area[1024];
static buffer record = BUFFER_INIT(buffer_syswrite, 2, area, sizeof area);
buffer *buffer_2 = &record;
