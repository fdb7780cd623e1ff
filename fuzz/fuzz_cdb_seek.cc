// An arbitrary file looked up as a constant database. Input: one byte n,
// then n bytes of key, then the file. cdb_seek must not crash, loop or
// read outside its areas, and must agree with a straight transcription of
// the lookup (header entry, each slot, the record's head, the key in
// 32-byte pieces, each read in turn): the result, EIO, the data length and
// the position after a hit. A hit must name a record that really holds the
// key, and reading the reported data length must give the file's bytes or
// fail with EIO at its end.
#include "cdb/cdb.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

uint32_t at32(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Model {
  int result;     // 1, 0, or -1 for EIO
  uint32_t dlen;  // on a hit
  uint64_t after; // the position after a hit
};

// Every read is exact: n bytes at pos, or the file has ended (EIO).
Model transcribe(const uint8_t *file, size_t length, const char *key, unsigned int len) {
  auto have = [&](uint64_t pos, uint64_t n) { return pos + n <= length; };
  uint32_t h = 5381;
  for (unsigned int i = 0; i < len; ++i) h = (h + (h << 5)) ^ static_cast<unsigned char>(key[i]);
  uint32_t entry = 8 * (h & 255);
  if (!have(entry, 8)) return {-1, 0, 0};
  uint32_t table = at32(file + entry), n = at32(file + entry + 4);
  if (!n) return {0, 0, 0};
  uint32_t s = (h >> 8) % n;
  for (uint32_t probe = 0; probe < n; ++probe) {
    uint32_t at = table + 8 * s; // positions wrap at 2^32
    if (!have(at, 8)) return {-1, 0, 0};
    uint32_t pos = at32(file + at + 4);
    if (!pos) return {0, 0, 0};
    if (at32(file + at) == h) {
      if (!have(pos, 8)) return {-1, 0, 0};
      if (at32(file + pos) == len) {
        bool same = true;
        for (unsigned int done = 0; same && done < len; done += 32) {
          unsigned int piece = len - done < 32 ? len - done : 32;
          if (!have(uint64_t{pos} + 8 + done, piece)) return {-1, 0, 0};
          same = std::memcmp(file + pos + 8 + done, key + done, piece) == 0;
        }
        if (same) return {1, at32(file + pos + 4), uint64_t{pos} + 8 + len};
      }
    }
    if (++s == n) s = 0;
  }
  return {0, 0, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size - 1 < data[0]) return 0;
  const char *key = reinterpret_cast<const char *>(data + 1);
  unsigned int len = data[0];
  const uint8_t *file = data + 1 + len;
  size_t length = size - 1 - len;

  int fd = memfd_create("cdb", 0);
  check(fd != -1);
  check(write(fd, file, length) == static_cast<ssize_t>(length));
  uint32 dlen = 0x5a5a5a5a;
  int r = cdb_seek(fd, key, len, &dlen);
  Model want = transcribe(file, length, key, len);
  check(r == want.result);
  if (r == 1) {
    check(dlen == want.dlen);
    check(static_cast<uint64_t>(lseek(fd, 0, SEEK_CUR)) == want.after);
  }
  if (r == -1) check(errno == EIO);
  if (r != 1) check(dlen == 0x5a5a5a5a);
  if (r == 1) {
    off_t pos = lseek(fd, 0, SEEK_CUR);
    check(pos >= 8 + static_cast<off_t>(len) && static_cast<size_t>(pos) <= length);
    const uint8_t *record = file + pos - 8 - len;
    check(at32(record) == len && at32(record + 4) == dlen);
    check(std::memcmp(record + 8, key, len) == 0);
    size_t want = dlen < length + 1 ? dlen : length + 1;
    std::vector<char> buf(want + 1);
    int b = cdb_bread(fd, buf.data(), static_cast<int>(want));
    if (pos + want <= length) {
      check(b == 0 && std::memcmp(buf.data(), file + pos, want) == 0);
    } else {
      check(b == -1 && errno == EIO);
    }
  }
  close(fd);
  return 0;
}
