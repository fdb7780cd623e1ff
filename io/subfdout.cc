#include "io/subfd.h"

static char area[SUBSTDIO_OUTSIZE];
static substdio record = SUBSTDIO_FDBUF(substdio_syswrite, 1, area, sizeof area);
substdio *subfdout = &record;
