#ifndef VELMO_MEM_STRALLOC_H
#define VELMO_MEM_STRALLOC_H

/* A growable byte string. All fields zero is an empty string without an
   area. While data is not null, length <= capacity. The copy and cat
   operations leave the byte data[length] holding 'Z', so content is never
   mistaken for a NUL-terminated string; stralloc_append and stralloc_0
   write only the byte they add. Areas only grow; the library never frees
   one. Operations that may allocate return 1, or 0 with errno =
   error_nomem and the string unchanged. A source may be the string's own
   content (stralloc_cat(&sa, &sa), stralloc_catb(&sa, sa.data + 10, 5)),
   whether the area has to grow or not. stralloc_copys and stralloc_cats
   refuse a text of 4 GiB or more as exhaustion. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct stralloc {
  char *data;
  unsigned int length;
  unsigned int capacity;
} stralloc;

int stralloc_ready(stralloc *sa, unsigned int n);
int stralloc_readyplus(stralloc *sa, unsigned int n);
int stralloc_copyb(stralloc *sa, const char *b, unsigned int n);
int stralloc_copys(stralloc *sa, const char *s);
int stralloc_copy(stralloc *sa, const stralloc *from);
int stralloc_catb(stralloc *sa, const char *b, unsigned int n);
int stralloc_cats(stralloc *sa, const char *s);
int stralloc_cat(stralloc *sa, const stralloc *from);
int stralloc_append(stralloc *sa, const char *c);
int stralloc_starts(const stralloc *sa, const char *s);

#define stralloc_0(sa) stralloc_append((sa), "")

VELMO_END_DECLS

#endif
