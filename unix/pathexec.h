#ifndef VELMO_UNIX_PATHEXEC_H
#define VELMO_UNIX_PATHEXEC_H

/* Starting programs by name along PATH, with environment changes that are
   recorded first and applied only to the started program. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Records NAME=VALUE, or the removal of NAME when value is null; a null
   name records nothing. 1, or 0 when memory is exhausted. Recorded changes
   stay for every later pathexec. A change removes every entry with its
   name, duplicates included, before it adds the new value. */
int pathexec_env(const char *name, const char *value);
/* Starts argv[0] with the recorded changes applied to a copy of the
   environment. Returns only on failure, with errno telling why. */
void pathexec(char *const *argv);
/* Starts file, searching PATH ("/bin:/usr/bin" when unset; an empty element
   is the current directory) unless it contains '/'. Returns only on
   failure: error_noent when nothing was found, a permission or directory
   error met on the way in preference to that, any other error at once. */
void pathexec_run(const char *file, char *const *argv, char *const *envp);

VELMO_END_DECLS

#endif
