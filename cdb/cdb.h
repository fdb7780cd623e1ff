#ifndef VELMO_CDB_CDB_H
#define VELMO_CDB_CDB_H

/* Lookup in a constant database file, reached through a descriptor the
   caller opened for reading. The file: a 2048-byte header of 256 entries
   (table position, slot count), then the records (key length, data length,
   key, data), then the 256 hash tables of (hash, record position) slots;
   every integer 32 bits little-endian, record position 0 marks an empty
   slot. A key with hash h lives in table h & 255 and its search starts at
   slot (h >> 8) mod the slot count. */

#include "../base/export.h"
#include "../base/uint32.h"

VELMO_BEGIN_DECLS

/* One step of the key hash: (h * 33) xor the low 8 bits of c. */
uint32 cdb_hashadd(uint32 h, unsigned int c);
/* The hash of len bytes: 5381 stepped through every byte. */
uint32 cdb_hash(const char *buf, unsigned int len);
/* The 32-bit little-endian value at buf. */
uint32 cdb_unpack(const char *buf);

/* Reads exactly len bytes; 0, or -1 with errno (EIO at end of file).
   Interrupted reads are repeated; len <= 0 reads nothing. */
int cdb_bread(int fd, char *buf, int len);

/* 1: a record with this key was found, its data length is in *dlen and the
   descriptor stands at its first data byte. 0: no such record. -1: a read
   or seek failed (EIO for a file cut short). *dlen is set only on 1; after
   0 or -1 the file position is unspecified. Of several records with one
   key, the first on the probe path is found; the writer (cdbmss.h) puts
   the one added first there. */
int cdb_seek(int fd, const char *key, unsigned int len, uint32 *dlen);

VELMO_END_DECLS

#endif
