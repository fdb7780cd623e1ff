// Differential: getln and getln2 must deliver a plain split of the input at
// the separator, the last partial line included, whatever the area size
// and however the reads are cut short or interrupted.
// Input: area size byte (1 to 64), separator byte, a seed byte for the
// read operation's choices, then the bytes to read.
#include "error/error.h"
#include "io/getln.h"
#include "mem/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The read operation: serves `src` in random short counts and fails with
// error_intr now and then, from a small generator seeded by the input.
struct Source {
  const char *data;
  size_t left;
  uint32_t state;
} src;

uint32_t next() {
  src.state ^= src.state << 13;
  src.state ^= src.state >> 17;
  src.state ^= src.state << 5;
  return src.state;
}

int fuzz_read(int, char *buf, int len) {
  uint32_t r = next();
  if (r % 8 == 0) {
    errno = error_intr;
    return -1;
  }
  size_t n = 1 + (r >> 3) % static_cast<uint32_t>(len);
  if (n > src.left) n = src.left;
  std::memcpy(buf, src.data, n);
  src.data += n;
  src.left -= n;
  return static_cast<int>(n);
}

std::vector<std::string> split(const std::string &in, char sep) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < in.size()) {
    size_t end = in.find(sep, at);
    end = end == std::string::npos ? in.size() : end + 1;
    lines.push_back(in.substr(at, end - at));
    at = end;
  }
  return lines;
}

void start(const std::string &input, uint8_t seed) {
  src = {input.data(), input.size(), 0x9e3779b9u ^ (seed * 0x01010101u)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  int area_size = 1 + data[0] % 64;
  char sep = static_cast<char>(data[1]);
  std::string input(reinterpret_cast<const char *>(data + 3), size - 3);
  std::vector<std::string> want = split(input, sep);
  char area[64];
  stralloc sa = {};

  start(input, data[2]);
  substdio ss = SUBSTDIO_FDBUF(fuzz_read, 0, area, area_size);
  std::vector<std::string> got;
  for (;;) {
    int match = -1;
    check(getln(&ss, &sa, &match, sep) == 0);
    if (sa.length) got.emplace_back(sa.data, sa.length);
    if (match)
      check(sa.length && sa.data[sa.length - 1] == sep);
    else
      check(!std::memchr(sa.data, sep, sa.length));
    if (!match) break;
  }
  check(got == want);

  start(input, data[2]);
  ss = SUBSTDIO_FDBUF(fuzz_read, 0, area, area_size);
  got.clear();
  for (;;) {
    char *piece = nullptr;
    unsigned int len = 0;
    check(getln2(&ss, &sa, &piece, &len, sep) == 0);
    std::string line(sa.data, sa.length);
    if (len) {
      check(piece >= area && piece + len <= area + area_size);
      check(piece[len - 1] == sep);
      line.append(piece, len);
    }
    if (!line.empty()) got.push_back(line);
    if (!len) break;
  }
  check(got == want);
  alloc_free(sa.data);
  return 0;
}
