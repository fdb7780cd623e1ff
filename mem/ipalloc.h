#ifndef VELMO_MEM_IPALLOC_H
#define VELMO_MEM_IPALLOC_H

/* An append-only list of 8-byte address elements. All fields zero is an
   empty list without an area. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct ipalloc_element {
  char ip[4];
  int pref;
} ipalloc_element;

typedef struct ipalloc {
  ipalloc_element *elements;
  unsigned int length;
  unsigned int capacity;
} ipalloc;

int ipalloc_readyplus(ipalloc *list, unsigned int n);
int ipalloc_append(ipalloc *list, const ipalloc_element *e);

VELMO_END_DECLS

#endif
