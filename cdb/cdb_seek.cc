#include "cdb/cdb.h"
#include "cdb/cdb_impl.h"
#include "error/error.h"
#include "unix/sys_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

// A lookup costs one read of the header entry, one read per run of up to
// eight slots, and for a slot whose hash matches a seek and one read of the
// record's head and key: four system calls for a typical hit, two for a
// typical miss. Every result, errno and the position after a hit are those
// of reading the header entry, each slot, the head and the key in 32-byte
// pieces one after the other: bytes read ahead are only ever used where
// those reads would have returned them, and a read that falls short
// continues exactly where they would have failed.

using velmo::cdb::unpack;

int cdb_bread(int fd, char *buf, int len) {
  while (len > 0) {
    ssize_t r = velmo::sys::retry([&] { return read(fd, buf, static_cast<std::size_t>(len)); });
    if (r == -1) return -1;
    if (r == 0) {
      errno = error_io;
      return -1;
    }
    buf += r;
    len -= static_cast<int>(r);
  }
  return 0;
}

namespace {

constexpr unsigned int slots_per_read = 8;

// Reads at least need and at most want bytes at pos, leaving the file
// position alone. The count read, or -1 (EIO when the file ends first).
long read_at(int fd, char *buf, unsigned int want, unsigned int need, std::uint64_t pos) {
  unsigned int got = 0;
  while (got < need) {
    ssize_t r = velmo::sys::retry(
        [&] { return pread(fd, buf + got, want - got, static_cast<off_t>(pos + got)); });
    if (r == -1) return -1;
    if (r == 0) {
      errno = error_io;
      return -1;
    }
    got += static_cast<unsigned int>(r);
  }
  return got;
}

// The bytes of one record, read from the descriptor's position onward.
struct Record {
  explicit Record(int d) : fd(d) {}
  int fd;
  unsigned int have = 0; // bytes in area
  unsigned int used = 0; // of which taken
  char area[8 + 256];

  // One read of up to n bytes; fewer near the end of the file.
  int fill(unsigned int n) {
    ssize_t r = velmo::sys::retry([&] { return read(fd, area, n); });
    if (r == -1) return -1;
    have = static_cast<unsigned int>(r);
    return 0;
  }

  // The next n bytes (n <= 32). What the area lacks is read exactly, so
  // the position never passes the last byte taken.
  const char *take(unsigned int n) {
    unsigned int rest = have - used;
    if (rest < n) {
      std::memmove(area, area + used, rest);
      if (cdb_bread(fd, area + rest, static_cast<int>(n - rest)) == -1) return nullptr;
      have = n;
      used = 0;
    }
    const char *b = area + used;
    used += n;
    return b;
  }
};

// 1 when the record at pos has the key (the position is then at its data),
// 0 when it has another, -1 when reading fails.
int match(int fd, uint32 pos, const char *key, unsigned int len, uint32 *dlen) {
  if (lseek(fd, static_cast<off_t>(pos), SEEK_SET) == -1) return -1;
  Record rec(fd);
  if (rec.fill(static_cast<unsigned int>(std::min<std::uint64_t>(8ull + len, sizeof rec.area))) ==
      -1)
    return -1;
  const char *head = rec.take(8);
  if (!head) return -1;
  if (unpack(head) != len) return 0;
  uint32 datalen = unpack(head + 4);
  for (unsigned int done = 0; done < len;) {
    unsigned int piece = std::min(32u, len - done);
    const char *b = rec.take(piece);
    if (!b) return -1;
    if (std::memcmp(b, key + done, piece)) return 0;
    done += piece;
  }
  *dlen = datalen;
  return 1;
}

} // namespace

int cdb_seek(int fd, const char *key, unsigned int len, uint32 *dlen) {
  uint32 h = velmo::cdb::hash(key, len);
  char entry[8];
  if (read_at(fd, entry, 8, 8, 8 * (h & 255)) == -1) return -1;
  uint32 table = unpack(entry);
  uint32 n = unpack(entry + 4);
  if (!n) return 0;

  uint32 s = (h >> 8) % n;
  uint32 left = n; // probes still allowed: a full table ends the search
  char slots[8 * slots_per_read];
  while (left) {
    uint32 at = table + 8 * s; // wraps, like every position in the file
    // A run stops at the table's end (the path goes on at slot 0), after
    // the probes left, and where the next position would wrap.
    std::uint64_t k = std::min<std::uint64_t>(
        {slots_per_read, n - s, left, 1 + (velmo::cdb::last_byte - at) / 8});
    long got = read_at(fd, slots, static_cast<unsigned int>(8 * k), 8, at);
    if (got == -1) return -1;
    for (long i = 0; i + 8 <= got; i += 8) {
      uint32 pos = unpack(slots + i + 4);
      if (!pos) return 0;
      if (unpack(slots + i) == h) {
        int m = match(fd, pos, key, len, dlen);
        if (m) return m;
      }
      if (++s == n) s = 0;
      --left;
    }
  }
  return 0;
}
