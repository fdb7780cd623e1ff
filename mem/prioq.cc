#include "mem/grow_impl.h"
#include "mem/prioq.h"

static_assert(sizeof(prioq_element) == 16 || sizeof(long) != 8);

int prioq_readyplus(prioq *q, unsigned int n) { return velmo::grow::readyplus(q, n, 100); }

// e may be one of the queue's own elements: it is read before the area
// moves and before the sift overwrites it.
int prioq_insert(prioq *q, const prioq_element *e) {
  prioq_element copy = *e;
  if (!prioq_readyplus(q, 1)) return 0;
  prioq_element *a = q->elements;
  unsigned int j = q->length++;
  while (j > 0) {
    unsigned int parent = (j - 1) / 2;
    if (a[parent].when <= copy.when) break;
    a[j] = a[parent];
    j = parent;
  }
  a[j] = copy;
  return 1;
}

int prioq_min(const prioq *q, prioq_element *out) {
  if (!q->elements || !q->length) return 0;
  *out = q->elements[0];
  return 1;
}

void prioq_delmin(prioq *q) {
  if (!q->elements || !q->length) return;
  prioq_element *a = q->elements;
  unsigned int last = q->length - 1;
  unsigned int i = 0;
  // Sift the last element down from the root; the loop stops before a node
  // with a single child, as the last element itself is that child.
  while (2 * std::uint64_t{i} + 2 <= last) {
    unsigned int child = 2 * i + 1;
    if (a[child + 1].when < a[child].when) ++child;
    if (a[last].when <= a[child].when) break;
    a[i] = a[child];
    i = child;
  }
  a[i] = a[last];
  q->length = last;
}
