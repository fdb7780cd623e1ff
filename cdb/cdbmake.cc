#include "cdb/cdbmake.h"
#include "cdb/cdb_impl.h"
#include "error/error.h"
#include "mem/alloc_impl.h"

#include <cstdint>
#include <cstring>

// Until split the entries sit in a list of chunks in order of addition;
// chunks double from 64 to 65536 entries, so at most one chunk's worth is
// unused. split copies them, grouped by table and in order within each
// table, into one array of 8 bytes per entry, giving each chunk back as soon
// as it is copied. The peak is that array beside the chunks: 16 bytes per
// entry plus the unused part of the last chunk. The slots of the largest
// table come after the chunks have gone.

// A chunk's entries follow its head.
struct cdbmake_chunk {
  cdbmake_chunk *next;
  uint32 used;
  uint32 room;
  cdbmake_slot *entry() { return reinterpret_cast<cdbmake_slot *>(this + 1); }
};
static_assert(sizeof(cdbmake_chunk) % alignof(cdbmake_slot) == 0);

namespace {

constexpr uint32 first_room = 64;
constexpr uint32 most_room = 65536;

unsigned int chunk_bytes(uint32 room) {
  return static_cast<unsigned int>(sizeof(cdbmake_chunk) + sizeof(cdbmake_slot) * room);
}

// The slot rule: twice the entries, so that probe paths stay short.
uint32 slots_for(uint32 count) { return 2 * count; }

} // namespace

void cdbmake_init(cdbmake *m) {
  m->slots = nullptr;
  m->first = m->last = nullptr;
  m->sorted = nullptr;
  std::memset(m->count, 0, sizeof m->count);
  m->entries = 0;
  m->total = 0;
}

int cdbmake_add(cdbmake *m, uint32 hash, uint32 pos, cdbmake_alloc alloc) {
  cdbmake_chunk *c = m->last;
  if (!c || c->used == c->room) {
    uint32 room = c ? (c->room < most_room ? 2 * c->room : most_room) : first_room;
    if (m->entries > UINT32_MAX - room) {
      errno = error_nomem;
      return 0;
    }
    auto *fresh = reinterpret_cast<cdbmake_chunk *>(alloc(chunk_bytes(room)));
    if (!fresh) return 0;
    fresh->next = nullptr;
    fresh->used = 0;
    fresh->room = room;
    if (c)
      c->next = fresh;
    else
      m->first = fresh;
    m->last = c = fresh;
  }
  c->entry()[c->used++] = cdbmake_slot{hash, pos};
  ++m->count[hash & 255];
  ++m->entries;
  return 1;
}

int cdbmake_split(cdbmake *m, cdbmake_alloc alloc) {
  auto *sorted = velmo::mem::alloc_array<cdbmake_slot>(m->entries, alloc);
  if (!sorted) return 0;
  uint32 next[256];
  uint32 start = 0;
  uint32 largest = 0;
  std::uint64_t total = 0;
  for (int i = 0; i < 256; ++i) {
    m->start[i] = next[i] = start;
    start += m->count[i];
    if (m->count[i] > largest) largest = m->count[i];
    total += slots_for(m->count[i]);
  }
  while (cdbmake_chunk *c = m->first) {
    const cdbmake_slot *e = c->entry();
    for (uint32 j = 0; j < c->used; ++j) sorted[next[e[j].hash & 255]++] = e[j];
    m->first = c->next;
    velmo::mem::free_array(c);
  }
  m->last = nullptr;
  m->sorted = sorted;
  m->slots = velmo::mem::alloc_array<cdbmake_slot>(slots_for(largest), alloc);
  if (!m->slots) return 0;
  m->total = static_cast<uint32>(total);
  return 1;
}

uint32 cdbmake_throw(cdbmake *m, uint32 pos, int i) {
  uint32 count = m->count[i];
  uint32 n = slots_for(count);
  velmo::cdb::pack(m->header + 8 * i, pos);
  velmo::cdb::pack(m->header + 8 * i + 4, n);
  if (!n) return 0;
  std::memset(m->slots, 0, sizeof(cdbmake_slot) * n);
  const cdbmake_slot *e = m->sorted + m->start[i];
  for (uint32 j = 0; j < count; ++j) {
    uint32 s = (e[j].hash >> 8) % n;
    while (m->slots[s].pos) s = s + 1 == n ? 0 : s + 1;
    m->slots[s] = e[j];
  }
  return n;
}

void cdbmake_free(cdbmake *m) {
  while (cdbmake_chunk *c = m->first) {
    m->first = c->next;
    velmo::mem::free_array(c);
  }
  if (m->sorted) velmo::mem::free_array(m->sorted);
  if (m->slots) velmo::mem::free_array(m->slots);
  cdbmake_init(m);
}
