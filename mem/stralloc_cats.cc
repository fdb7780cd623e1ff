#include "base/str.h"
#include "mem/stralloc.h"

int stralloc_cats(stralloc *sa, const char *s) { return stralloc_catb(sa, s, str_len(s)); }
