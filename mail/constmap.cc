#include "mail/constmap.h"
#include "error/error.h"
#include "mem/alloc_impl.h"

#include <cstdint>
#include <cstring>
#include <string.h>

// Open addressing with linear probing over a power-of-two table at most half
// full. A slot keeps the entry's key and its full hash, so a probe touches
// the key's bytes only when the hashes agree.
struct constmap_slot {
  const char *key; // null: empty slot
  unsigned int len;
  uint32_t hash;
};

namespace {

constexpr uint64_t ones = 0x0101010101010101ull;

// Lower-cases the ASCII capitals among eight bytes at once.
inline uint64_t fold8(uint64_t x) {
  uint64_t low7 = x & (0x7f * ones);
  uint64_t from_a = low7 + (0x80 - 'A') * ones;     // high bit set from 'A' up
  uint64_t past_z = low7 + (0x80 - 'Z' - 1) * ones; // high bit set past 'Z'
  uint64_t capital = from_a & ~past_z & ~x & (0x80 * ones);
  return x | (capital >> 2);
}

inline uint64_t load8(const char *p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

inline uint32_t load4(const char *p) {
  uint32_t x;
  std::memcpy(&x, p, 4);
  return x;
}

// The last 1 to 8 bytes of a key of len bytes (len >= 1), read without
// touching anything outside it: a longer key gives its last eight bytes,
// overlapping what came before; a shorter one is pieced together.
inline uint64_t tail(const char *p, unsigned int len) {
  if (len >= 8) return load8(p + len - 8);
  if (len >= 4) return load4(p) | static_cast<uint64_t>(load4(p + len - 4)) << 32;
  auto *u = reinterpret_cast<const unsigned char *>(p);
  return u[0] | static_cast<uint64_t>(u[len / 2]) << 8 | static_cast<uint64_t>(u[len - 1]) << 16;
}

inline uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

// Whole words first, then the tail; the length is mixed in, so the
// overlapping tail of a longer key cannot stand for a shorter one.
uint32_t hash(const char *s, unsigned int len) {
  uint64_t h = len;
  const char *end = s + len;
  for (; end - s > 8; s += 8) h = mix(h, fold8(load8(s)));
  if (len) h = mix(h, fold8(tail(s, static_cast<unsigned int>(end - s))));
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  return static_cast<uint32_t>(h >> 32);
}

// Equal lengths are checked by the caller.
bool same(const char *a, const char *b, unsigned int len) {
  if (!len) return true;
  for (unsigned int i = 0; i + 8 < len; i += 8)
    if (fold8(load8(a + i)) != fold8(load8(b + i))) return false;
  return fold8(tail(a, len)) == fold8(tail(b, len));
}

unsigned int keylen(const char *entry, int flagcolon) {
  unsigned int n = 0;
  while (entry[n] && !(flagcolon && entry[n] == ':')) ++n;
  return n;
}

} // namespace

int constmap_init(struct constmap *cm, const char *s, unsigned int len, int flagcolon) {
  // Only NUL-terminated entries count; a tail without its NUL is dropped.
  const void *end = len ? ::memrchr(s, 0, len) : nullptr;
  unsigned int used = end ? static_cast<unsigned int>(static_cast<const char *>(end) - s) + 1 : 0;
  unsigned int count = 0;
  for (unsigned int i = 0; i < used; ++i) count += !s[i];

  uint64_t size = 2;
  while (size < 2 * static_cast<uint64_t>(count)) size <<= 1;
  auto *slot = velmo::mem::alloc_array<constmap_slot>(size);
  if (!slot) return 0;
  std::memset(slot, 0, size * sizeof(constmap_slot));

  unsigned int mask = static_cast<unsigned int>(size - 1);
  for (unsigned int i = 0; i < used;) {
    const char *entry = s + i;
    unsigned int k = keylen(entry, flagcolon);
    uint32_t h = hash(entry, k);
    unsigned int j = h & mask;
    while (slot[j].key) j = (j + 1) & mask;
    slot[j] = {entry, k, h};
    i += static_cast<unsigned int>(std::strlen(entry)) + 1;
  }
  cm->slot = slot;
  cm->mask = mask;
  cm->flagcolon = flagcolon;
  return 1;
}

void constmap_free(struct constmap *cm) {
  if (cm->slot) velmo::mem::free_array(cm->slot);
  cm->slot = nullptr;
  cm->mask = 0;
}

const char *constmap(const struct constmap *cm, const char *s, unsigned int len) {
  if (!cm->slot) return nullptr;
  uint32_t h = hash(s, len);
  for (unsigned int j = h & cm->mask;; j = (j + 1) & cm->mask) {
    const constmap_slot &e = cm->slot[j];
    if (!e.key) return nullptr;
    if (e.hash == h && e.len == len && same(e.key, s, len)) {
      if (!cm->flagcolon) return e.key;
      return e.key[len] ? e.key + len + 1 : e.key + len;
    }
  }
}
