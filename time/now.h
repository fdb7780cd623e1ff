#ifndef VELMO_TIME_NOW_H
#define VELMO_TIME_NOW_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* The current time as a seconds count. */
long now(void);

VELMO_END_DECLS

#endif
