#ifndef VELMO_MAIL_READSUBDIR_H
#define VELMO_MAIL_READSUBDIR_H

/* Walks the files of a split queue directory: subdirectories 0 to
   auto_split - 1 of topdir (at most 10 characters), one open at a time. */

#include "../base/export.h"
#include <dirent.h>

VELMO_BEGIN_DECLS

typedef struct readsubdir {
  DIR *dir;   /* open subdirectory, or null */
  int subdir; /* the next subdirectory to open */
  const char *topdir;
  void (*onfail)(const char *path); /* called, then retried, while a subdirectory will not open */
} readsubdir;

void readsubdir_init(readsubdir *rs, const char *topdir, void (*onfail)(const char *path));
/* 1: a name of decimal digits only, its value in *id; -2: any other name,
   and a name of digits whose value does not fit in an unsigned long;
   -1: nothing this time (a subdirectory opened or ended, "." or ".."), call
   again; 0: the walk is over. */
int readsubdir_next(readsubdir *rs, unsigned long *id);

VELMO_END_DECLS

#endif
