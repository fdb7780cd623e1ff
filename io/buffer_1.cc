#include "io/buffer.h"

static char area[BUFFER_OUTSIZE];
static buffer record = BUFFER_INIT(buffer_syswrite, 1, area, sizeof area);
buffer *buffer_1 = &record;
