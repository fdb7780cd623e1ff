#include "cdb/cdb_impl.h"
#include "cdb/cdbmap.h"
#include "error/error.h"

#include <cstdint>
#include <cstring>

// The search is cdb_seek's, step for step, over memory: every piece it
// would read is checked to lie inside the file before it is looked at, and
// where cdb_seek's read would end the search with EIO this one ends with
// error_proto. Positions are added in 64 bits, so nothing wraps except a
// slot's position inside its table, which wraps at 4 GiB as in cdb_seek.

using velmo::cdb::unpack;

namespace {

int broken(cdbmap_cursor *c) {
  c->left = 0;
  errno = error_proto;
  return -1;
}

} // namespace

int cdbmap_get(const cdbmap *m, const char *key, unsigned int len, cdbmap_cursor *c,
               const char **data, uint32 *dlen) {
  const char *map = m->map;
  std::uint64_t size = m->size;
  if (!c->started) {
    c->started = 1;
    c->left = 0;
    uint32 h = velmo::cdb::hash(key, len);
    std::uint64_t entry = 8 * (h & 255);
    if (entry + 8 > size) return broken(c);
    c->hash = h;
    c->table = unpack(map + entry);
    c->slots = unpack(map + entry + 4);
    if (!c->slots) return 0;
    c->slot = (h >> 8) % c->slots;
    c->left = c->slots;
  }
  while (c->left) {
    uint32 at = c->table + 8 * c->slot;
    if (std::uint64_t{at} + 8 > size) return broken(c);
    uint32 pos = unpack(map + at + 4);
    if (!pos) {
      c->left = 0;
      return 0;
    }
    if (++c->slot >= c->slots) c->slot = 0;
    --c->left;
    if (unpack(map + at) != c->hash) continue;
    std::uint64_t rest = size - pos; // bytes from the record on
    if (pos > size || rest < 8) return broken(c);
    if (unpack(map + pos) != len) continue;
    const char *stored = map + pos + 8;
    rest -= 8;
    if (rest < len) {
      // cdb_seek compares in pieces of 32 bytes and fails at the first it
      // cannot read whole; a difference in the whole pieces before it wins.
      std::size_t whole = static_cast<std::size_t>(rest / 32 * 32);
      if (std::memcmp(stored, key, whole)) continue;
      return broken(c);
    }
    if (std::memcmp(stored, key, len)) continue;
    uint32 n = unpack(map + pos + 4);
    if (rest - len < n) return broken(c);
    *data = stored + len;
    *dlen = n;
    return 1;
  }
  return 0;
}
