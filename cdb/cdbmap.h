#ifndef VELMO_CDB_CDBMAP_H
#define VELMO_CDB_CDBMAP_H

/* Lookup in a constant database (the format is in cdb.h) held in memory:
   the whole file mapped read-only, or, where it cannot be mapped (a pipe,
   an empty file), read into an area from alloc. A lookup then makes no
   system call and copies nothing: it returns a pointer into the file.

   Every byte the search touches is checked against size first: a hostile
   file can make a lookup fail, never read outside the file, loop, or
   return data that runs past the end. Answers are those of cdb_seek
   followed by reading the whole data, except that a record whose data runs
   past the end of the file is an error here.

   A mapped file must not change while it is mapped: replace a database by
   writing a new file and renaming it over the old one (as velmo-cdb make
   does), never by rewriting it in place. A process that has the old file
   mapped goes on reading the old file; one that had it rewritten under it
   may read a mix of both or be killed by SIGBUS when the file shrinks. */

#include "../base/export.h"
#include "../base/uint32.h"

VELMO_BEGIN_DECLS

/* The caller's record; cdbmap_init fills it, cdbmap_free empties it. */
typedef struct cdbmap {
  const char *map;    /* the file's first byte (null for an empty file read) */
  unsigned long size; /* the file's length in bytes */
  int mapped;         /* 1: map is a memory mapping; 0: an area from alloc or null */
} cdbmap;

/* Where a search stands. All fields zero (e.g. = {0}) starts a new search;
   cdbmap_get keeps the rest up to date. */
typedef struct cdbmap_cursor {
  uint32 hash;  /* the key's hash */
  uint32 table; /* position of the key's hash table */
  uint32 slots; /* that table's slot count */
  uint32 slot;  /* the slot to probe next */
  uint32 left;  /* probes still allowed: a full table ends the search */
  int started;  /* 0 until the first call for this search */
} cdbmap_cursor;

/* Maps the whole file behind fd read-only, or reads it into memory where
   it cannot be mapped: a seekable descriptor from its start, a pipe from
   where it stands to its end. 0, or -1 with errno (error_nomem when the
   area cannot be had) and *m untouched. fd may be closed afterwards. */
int cdbmap_init(cdbmap *m, int fd);

/* Unmaps or frees the file; *m is then an empty database. */
void cdbmap_free(cdbmap *m);

/* With a zeroed cursor, finds the first record with this key; called again
   with the same cursor and key, the next one, in the order they were added.
   1: *data points at the record's data inside m->map and *dlen is its
   length. 0: no (further) record. -1 with errno = error_proto: the search
   met a part of the file that is cut short. *data and *dlen are set only
   on 1; after 0 or -1 the search is over and further calls give 0. */
int cdbmap_get(const cdbmap *m, const char *key, unsigned int len, cdbmap_cursor *c,
               const char **data, uint32 *dlen);

VELMO_END_DECLS

#endif
