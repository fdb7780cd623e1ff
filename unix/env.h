#ifndef VELMO_UNIX_ENV_H
#define VELMO_UNIX_ENV_H

/* Reading the process environment (environ, entries NAME=VALUE). */

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* The value of the first entry whose name is exactly name, or null. A
   name holding '=' is no entry's name and finds nothing. */
char *env_get(const char *name);
/* The first entry, or null when the environment is empty. */
char *env_pick(void);
/* The first '=' in s, or null. */
char *env_findeq(const char *s);

VELMO_END_DECLS

#endif
