/*
 * Forwards to the inline little-endian decoder that cdb_seek also uses.
 */
#include "cdb/cdb.h"
#include "cdb/cdb_impl.h"

uint32 cdb_unpack(const char *buf) { return velmo::cdb::unpack(buf); }
