#ifndef VELMO_MAIL_AUTO_SPLIT_H
#define VELMO_MAIL_AUTO_SPLIT_H

/* The number of queue subdirectories, generated at build time from the
   build configuration. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

extern int auto_split;

VELMO_END_DECLS

#endif
