// An arbitrary file looked up as a constant database. Input: one byte n,
// then n bytes of key, then the file. cdb_seek must not crash, loop or
// read outside its areas; a hit must name a record that really holds the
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
