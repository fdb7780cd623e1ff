/* A program that replaces the allocator and also defines a name the library
   uses inside itself. The library must take its areas from this alloc, and
   its own strings must keep working with its own str_len. */
#include <stdio.h>
#include <stdlib.h>
#include <velmo/base/str.h>
#include <velmo/mem/alloc.h>
#include <velmo/mem/stralloc.h>

static unsigned int allocs, frees;

char *alloc(unsigned int n) {
  ++allocs;
  return malloc(n ? n : 1);
}

void alloc_free(char *x) {
  ++frees;
  free(x);
}

unsigned int str_len(const char *s) {
  (void)s;
  return 0;
}

int main(void) {
  stralloc sa = {0};
  if (!stralloc_copys(&sa, "twelve bytes")) return 1;
  if (!stralloc_cats(&sa, " and some more to make it grow")) return 1;
  printf("length %u allocs %s\n", sa.length, allocs > 0 ? "mine" : "not mine");
  alloc_free(sa.data);
  return 0;
}
