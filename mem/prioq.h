#ifndef VELMO_MEM_PRIOQ_H
#define VELMO_MEM_PRIOQ_H

/* A min-heap of (when, id) elements kept in a growable array: for every
   index i > 0 the element at (i - 1) / 2 has a when no later than the
   element at i, so the earliest element is at index 0. Only when is
   compared; id is carried along. All fields zero is an empty queue. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef struct prioq_element {
  long when;
  long id;
} prioq_element;

typedef struct prioq {
  prioq_element *elements;
  unsigned int length;
  unsigned int capacity;
} prioq;

int prioq_readyplus(prioq *q, unsigned int n);
int prioq_insert(prioq *q, const prioq_element *e);
int prioq_min(const prioq *q, prioq_element *out);
void prioq_delmin(prioq *q);

VELMO_END_DECLS

#endif
