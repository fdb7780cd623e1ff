#ifndef VELMO_BASE_CASE_H
#define VELMO_BASE_CASE_H

/* ASCII case folding: only A to Z change, to a to z. No locale. */

#include "export.h"

VELMO_BEGIN_DECLS

int case_diffb(const char *s, unsigned int n, const char *t);
int case_diffs(const char *s, const char *t);
int case_starts(const char *s, const char *prefix);
void case_lowers(char *s);
void case_lowerb(char *s, unsigned int n);

#define case_equals(s, t) (!case_diffs((s), (t)))

VELMO_END_DECLS

#endif
