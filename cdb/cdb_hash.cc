/*
 * Forwards to the shared inline hash, narrowing c to one byte first.
 */
#include "cdb/cdb.h"
#include "cdb/cdb_impl.h"

uint32 cdb_hashadd(uint32 h, unsigned int c) {
  return velmo::cdb::hashadd(h, static_cast<unsigned char>(c));
}

uint32 cdb_hash(const char *buf, unsigned int len) { return velmo::cdb::hash(buf, len); }
