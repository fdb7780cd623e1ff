#ifndef VELMO_CDB_CDBMAKE_H
#define VELMO_CDB_CDBMAKE_H

/* The table builder behind the constant database writer: it remembers the
   (hash, position) of every record and lays the 256 hash tables out.

   Slot rule: a table of c entries gets 2c slots (none when c is 0). Each
   entry goes to the first free slot from (hash >> 8) mod 2c onward,
   wrapping at the end, in order of addition, so of several records with one
   key the first added is met first.

   Memory comes only from the allocation function handed to cdbmake_add and
   cdbmake_split; at its peak the builder holds about 16 bytes per record.
   cdbmake_free gives all of it back (through alloc_free) and leaves an empty
   builder; the writer calls it when it finishes, and a caller that abandons
   a writer after a failed cdbmss_add calls it on the writer's maker. */

#include "../base/export.h"
#include "../base/uint32.h"

VELMO_BEGIN_DECLS

typedef char *(*cdbmake_alloc)(unsigned int n);

typedef struct cdbmake_slot {
  uint32 hash;
  uint32 pos; /* record position; 0 in an empty slot */
} cdbmake_slot;

struct cdbmake_chunk;

typedef struct cdbmake {
  char header[2048];   /* the file header, filled in by cdbmake_throw */
  cdbmake_slot *slots; /* the slots of the table last thrown */
  /* The rest is the builder's own. */
  struct cdbmake_chunk *first; /* entries in order of addition, until split */
  struct cdbmake_chunk *last;
  cdbmake_slot *sorted; /* after split: entries grouped by table */
  uint32 count[256];    /* entries per table */
  uint32 start[256];    /* after split: first entry of each table in sorted */
  uint32 entries;
  uint32 total; /* after split: slots of all tables together */
} cdbmake;

/* Stores u little-endian in 4 bytes. */
void cdbmake_pack(char *buf, uint32 u);
/* One step of the key hash, the same as cdb_hashadd. */
uint32 cdbmake_hashadd(uint32 h, unsigned int c);

/* Leaves an empty builder; takes no memory and frees none. */
void cdbmake_init(cdbmake *m);
/* Remembers one record. 1, or 0 when memory could not be had. */
int cdbmake_add(cdbmake *m, uint32 hash, uint32 pos, cdbmake_alloc alloc);
/* Groups the entries by table; call once, after the last add. 1, or 0 when
   memory could not be had (errno error_nomem). */
int cdbmake_split(cdbmake *m, cdbmake_alloc alloc);
/* Lays out table i (0 to 255) to be written at pos: stores pos and the slot
   count in header entry i, fills slots[0 .. count) and returns the count. */
uint32 cdbmake_throw(cdbmake *m, uint32 pos, int i);
/* Gives back every area the builder holds and leaves it empty. */
void cdbmake_free(cdbmake *m);

VELMO_END_DECLS

#endif
