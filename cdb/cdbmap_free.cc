/*
 * Gives the memory back the way cdbmap_init got it; the cleared fields make a second call do
 * nothing.
 */
#include "cdb/cdbmap.h"
#include "mem/alloc.h"

#include <sys/mman.h>

void cdbmap_free(cdbmap *m) {
  if (m->mapped)
    munmap(const_cast<char *>(m->map), m->size);
  else if (m->map)
    alloc_free(const_cast<char *>(m->map));
  m->map = nullptr;
  m->size = 0;
  m->mapped = 0;
}
