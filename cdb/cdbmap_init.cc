/*
 * Gets a whole file into memory: a nonempty regular file is mapped, and anything else, or a file
 * whose mmap fails, is read by slurp into an area the record then owns. The record is written only
 * once one of the two ways has succeeded.
 */
#include "cdb/cdbmap.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"
#include "unix/sys_impl.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads fd to its end into sa: from offset 0 where the descriptor can
// seek, else from where it stands. 0, or -1 with errno.
int slurp(int fd, stralloc *sa) {
  bool positioned = true;
  for (;;) {
    if (!stralloc_readyplus(sa, 4096)) return -1;
    // Taken afresh each round, since growing the area may move it.
    char *to = sa->data + sa->length;
    unsigned int room = velmo::sys::capped(sa->capacity - sa->length);
    ssize_t r = velmo::sys::retry(
        [&] { return positioned ? pread(fd, to, room, sa->length) : read(fd, to, room); });
    if (r == -1) {
      // A pipe refuses pread before any byte is consumed, so starting over with read loses
      // nothing.
      if (positioned && errno == ESPIPE) {
        positioned = false;
        continue;
      }
      return -1;
    }
    if (r == 0) return 0;
    sa->length += static_cast<unsigned int>(r);
  }
}

} // namespace

int cdbmap_init(cdbmap *m, int fd) {
  struct stat st;
  if (fstat(fd, &st) == -1) return -1;
  if (S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= SIZE_MAX) {
    void *p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      m->map = static_cast<const char *>(p);
      m->size = static_cast<unsigned long>(st.st_size);
      m->mapped = 1;
      return 0;
    }
  }
  stralloc sa = {nullptr, 0, 0};
  if (slurp(fd, &sa) == -1) {
    // Keeps the cause of the failure in case alloc_free changes errno.
    int e = errno;
    if (sa.data) alloc_free(sa.data);
    errno = e;
    return -1;
  }
  m->map = sa.data;
  m->size = sa.length;
  m->mapped = 0;
  return 0;
}
