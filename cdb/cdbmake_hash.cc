/*
 * Forwards to hashadd, with c cut to its low 8 bits.
 */
#include "cdb/cdbmake.h"
#include "cdb/cdb_impl.h"

uint32 cdbmake_hashadd(uint32 h, unsigned int c) {
  return velmo::cdb::hashadd(h, static_cast<unsigned char>(c));
}
