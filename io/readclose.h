#ifndef VELMO_IO_READCLOSE_H
#define VELMO_IO_READCLOSE_H

/* Whole-descriptor and whole-file reading into a string, chunk bytes per
   read. The descriptor is always closed, on success and on failure. A
   chunk of 0 is refused with errno = EINVAL before anything is read or the
   string is touched. */

#include "../base/export.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

int readclose_append(int fd, stralloc *sa, unsigned int chunk);
int readclose(int fd, stralloc *sa, unsigned int chunk);
int slurpclose(int fd, stralloc *sa, unsigned int chunk);
/* 1 read, 0 no such file (sa untouched), -1 any other failure. */
int openreadclose(const char *path, stralloc *sa, unsigned int chunk);

VELMO_END_DECLS

#endif
