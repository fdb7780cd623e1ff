/*
 * Reads a descriptor to its end into a string, replacing or extending its content.
 */
#include "io/readclose.h"

#include <unistd.h>

int readclose_append(int fd, stralloc *sa, unsigned int chunk) { return slurpclose(fd, sa, chunk); }

int readclose(int fd, stralloc *sa, unsigned int chunk) {
  if (!chunk) return slurpclose(fd, sa, chunk); // refused before the string is emptied
  if (!stralloc_copys(sa, "")) {
    // slurpclose has not taken over the descriptor yet, so this failure must close it.
    close(fd);
    return -1;
  }
  return readclose_append(fd, sa, chunk);
}
