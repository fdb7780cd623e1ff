#ifndef VELMO_UNIX_SUBGETOPT_H
#define VELMO_UNIX_SUBGETOPT_H

/* Single-letter options, parsed one per call. The option string lists the
   letters; a letter followed by ':' takes an argument, attached ("-ofile")
   or as the next element ("-o file", even when that begins with '-').
   Results: the letter (as an unsigned byte value); '?' with
   subgetoptproblem set for an unknown letter or a missing argument; or
   subgetoptdone after the last option ("--" and anything beginning with
   "--" are consumed, "-" alone is the first operand). The operands then
   start at argv[subgetoptind]. Prints nothing. To parse another vector,
   set subgetoptind to 1 and subgetoptpos to 0. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

extern int subgetoptind;     /* element being examined; starts at 1 */
extern int subgetoptpos;     /* next letter within a cluster, 0 between elements */
extern char *subgetoptarg;   /* argument of the option just returned, or null */
extern int subgetoptproblem; /* the offending letter after '?' */
extern int subgetoptdone;    /* returned at the end of options; -1 */

int subgetopt(int argc, char *const *argv, const char *opts);

VELMO_END_DECLS

#endif
