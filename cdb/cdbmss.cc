/*
 * Streams records to the file while the maker collects a hash and a position for each, then writes
 * 256 tables and the header. cdbmss_start comes first, then the cdbmss_add calls, then
 * cdbmss_finish. They share offset, which counts bytes put into out whether flushed or not, and so
 * gives each record and table its position.
 */
#include "cdb/cdbmss.h"
#include "cdb/cdb_impl.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "unix/seek.h"
#include "unix/sys_impl.h"

#include <cstddef>
#include <cstdint>

static_assert(offsetof(cdbmss, outbuf) < offsetof(cdbmss, maker));
static_assert(offsetof(cdbmss, maker) < offsetof(cdbmss, out));
static_assert(offsetof(cdbmss, out) < offsetof(cdbmss, scratch));
static_assert(offsetof(cdbmss, scratch) < offsetof(cdbmss, offset));
static_assert(offsetof(cdbmss, offset) < offsetof(cdbmss, fd));
static_assert(sizeof(cdbmss{}.outbuf) == 1024 && sizeof(cdbmake{}.header) == 2048);

using velmo::cdb::last_byte;

namespace {

// substdio counts are ints, so a key or data longer than that goes in pieces.
int put(substdio *out, const char *buf, unsigned int len) {
  constexpr unsigned int most = velmo::sys::most_per_call;
  while (len > most) {
    if (substdio_put(out, buf, static_cast<int>(most)) == -1) return -1;
    buf += most;
    len -= most;
  }
  return substdio_put(out, buf, static_cast<int>(len));
}

// Record headers and table slots have the same shape: two packed numbers, 8 bytes.
int put_pair(cdbmss *c, uint32 a, uint32 b) {
  velmo::cdb::pack(c->scratch, a);
  velmo::cdb::pack(c->scratch + 4, b);
  return substdio_put(&c->out, c->scratch, 8);
}

int too_big() {
  errno = error_fbig;
  return -1;
}

int write_tables(cdbmss *c) {
  if (!cdbmake_split(&c->maker, alloc)) return -1;
  // 8ull makes the sum 64 bits wide, so it cannot wrap before it is compared.
  if (c->offset + 8ull * c->maker.total > last_byte) return too_big();
  for (int i = 0; i < 256; ++i) {
    uint32 n = cdbmake_throw(&c->maker, c->offset, i);
    for (uint32 j = 0; j < n; ++j)
      if (put_pair(c, c->maker.slots[j].hash, c->maker.slots[j].pos) == -1) return -1;
    c->offset += 8 * n;
  }
  // The buffer must be emptied before the seek, or table bytes still in it would land at the start
  // of the file.
  if (substdio_flush(&c->out) == -1) return -1;
  if (seek_set(c->fd, 0) == -1) return -1;
  return substdio_putflush(&c->out, c->maker.header, sizeof c->maker.header);
}

} // namespace

int cdbmss_start(cdbmss *c, int fd) {
  cdbmake_init(&c->maker);
  c->fd = fd;
  c->offset = velmo::cdb::header_size;
  substdio_fdbuf(&c->out, substdio_syswrite, fd, c->outbuf, sizeof c->outbuf);
  return seek_set(fd, velmo::cdb::header_size);
}

int cdbmss_add(cdbmss *c, const char *key, unsigned int keylen, const char *data,
               unsigned int datalen) {
  if (c->offset + 8ull + keylen + datalen > last_byte) return too_big();
  if (put_pair(c, keylen, datalen) == -1) return -1;
  if (put(&c->out, key, keylen) == -1) return -1;
  if (put(&c->out, data, datalen) == -1) return -1;
  // Takes offset before it moves on, because a slot must point at the record's own header. With a
  // 3-byte key and 5 bytes of data, the first record is at 2048 and the next at 2064.
  if (!cdbmake_add(&c->maker, velmo::cdb::hash(key, keylen), c->offset, alloc)) return -1;
  c->offset += 8 + keylen + datalen;
  return 0;
}

int cdbmss_finish(cdbmss *c) {
  int r = write_tables(c);
  cdbmake_free(&c->maker);
  return r;
}
