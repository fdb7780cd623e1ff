// Both readers on one arbitrary file and key. Input: one byte n, then n
// bytes of key, then the file. The mapped reader looks at an area of
// exactly the file's size, so any read outside it is a sanitizer finding.
// Where cdb_seek followed by reading the whole data gives a record or
// absence, cdbmap_get's first answer is the same; where cdb_seek fails or
// the data runs past the end, cdbmap_get gives -1 (error_proto). Every
// later record of the cursor holds the key and lies inside the file, and
// the cursor ends within the table's slot count.
#include "cdb/cdb.h"
#include "cdb/cdbmap.h"
#include "error/error.h"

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

uint32_t at32(const char *p) {
  auto u = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size - 1 < data[0]) return 0;
  const char *key = reinterpret_cast<const char *>(data + 1);
  unsigned int len = data[0];
  size_t length = size - 1 - len;
  // An area of exactly the file's length: the fuzzer's own input ends
  // where the file does only by chance of its allocation.
  char *file = static_cast<char *>(std::malloc(length ? length : 1));
  check(file != nullptr);
  std::memcpy(file, data + 1 + len, length);

  int fd = memfd_create("cdb", 0);
  check(fd != -1);
  check(write(fd, file, length) == static_cast<ssize_t>(length));
  uint32 dlen = 0;
  int want = cdb_seek(fd, key, len, &dlen);
  std::vector<char> expected;
  if (want == 1) {
    expected.resize(dlen < length + 1 ? dlen : length + 1);
    if (dlen > length || cdb_bread(fd, expected.data(), static_cast<int>(dlen)) == -1) want = -1;
  }
  close(fd);

  cdbmap m = {file, length, 0};
  cdbmap_cursor c = {};
  const char *found;
  uint32 flen;
  errno = 0;
  int got = cdbmap_get(&m, key, len, &c, &found, &flen);
  check(got == want);
  if (got == -1) check(errno == error_proto);
  if (got == 1)
    check(flen == dlen && (flen == 0 || std::memcmp(found, expected.data(), flen) == 0));
  uint64_t entry = 8 * (c.hash & 255);
  uint32_t slots = got == 1 ? at32(file + entry + 4) : 0;
  for (uint64_t n = 0; got == 1; ++n) {
    check(n <= slots);
    check(found >= file + 8 + len && found + flen <= file + length);
    check(at32(found - 8 - len) == len && at32(found - 4 - len) == flen);
    check(std::memcmp(found - len, key, len) == 0);
    got = cdbmap_get(&m, key, len, &c, &found, &flen);
  }
  check(cdbmap_get(&m, key, len, &c, &found, &flen) == 0);
  std::free(file);
  return 0;
}
