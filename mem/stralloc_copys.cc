/*
 * Stores a C string's bytes, without its NUL, by measuring it for stralloc_copyb.
 */
#include "base/str.h"
#include "mem/stralloc.h"

int stralloc_copys(stralloc *sa, const char *s) { return stralloc_copyb(sa, s, str_len(s)); }
