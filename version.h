#ifndef VELMO_VERSION_H
#define VELMO_VERSION_H

/* The release of this library, the one place it is written: the build takes
   the package version from these lines. The shared library is
   libvelmo.so.MAJOR; MAJOR changes whenever the interface changes in a way
   that breaks programs built against an earlier release. */

#include "base/export.h"

#define VELMO_VERSION_MAJOR 0
#define VELMO_VERSION_MINOR 2
#define VELMO_VERSION_PATCH 0
#define VELMO_VERSION "0.2.0"

VELMO_BEGIN_DECLS

/* VELMO_VERSION of the library the program runs with, which for a shared
   library may be newer than the header it was built with. */
const char *velmo_version(void);

VELMO_END_DECLS

#endif
