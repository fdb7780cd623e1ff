/*
 * Stores u into buf through the same pack the writer uses.
 */
#include "cdb/cdbmake.h"
#include "cdb/cdb_impl.h"

void cdbmake_pack(char *buf, uint32 u) { velmo::cdb::pack(buf, u); }
