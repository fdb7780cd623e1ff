#include "io/subfd.h"

static char area[256];
static substdio record = SUBSTDIO_FDBUF(substdio_syswrite, 2, area, sizeof area);
substdio *subfderr = &record;
