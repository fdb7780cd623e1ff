// A control file read by control_readfile and put in a constmap, against a
// plain model. Input: a flag byte (bit 0: entries are key:value), then the
// file. The entries must be the model's trimmed, non-comment lines (or -1
// with error_proto for a line holding a NUL); every entry must be found
// again as the first entry with its key, and keys that are no entry's (each
// key with a byte more, a byte less, one byte changed) must not be found.
#include "error/error.h"
#include "mail/constmap.h"
#include "mail/control.h"
#include "mem/alloc.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// -1: a kept line holds a NUL.
int model(const std::string &file, std::vector<std::string> &entries) {
  size_t i = 0;
  while (i < file.size()) {
    size_t end = file.find('\n', i);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(i, end - i);
    size_t b = 0, t = line.size();
    while (b < t && blank(line[b])) ++b;
    while (t > b && blank(line[t - 1])) --t;
    line = line.substr(b, t - b);
    if (!line.empty() && line[0] != '#') {
      if (line.find('\0') != std::string::npos) return -1;
      entries.push_back(line);
    }
    i = end + 1;
  }
  return 1;
}

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool same_key(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string key_of(const std::string &entry, bool colon) {
  return colon ? entry.substr(0, entry.find(':')) : entry;
}

// Index of the first entry whose key equals k, or -1.
int first_with(const std::vector<std::string> &entries, const std::string &k, bool colon) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (same_key(key_of(entries[i], colon), k)) return static_cast<int>(i);
  return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  bool colon = data[0] & 1;
  std::string file(reinterpret_cast<const char *>(data + 1), size - 1);

  int fd = memfd_create("control", 0);
  check(fd != -1);
  check(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::vector<std::string> want;
  int expect = model(file, want);
  stralloc sa = {};
  errno = 0;
  int r = control_readfile(&sa, path.c_str(), 0);
  close(fd);
  check(r == expect);
  if (r == -1) {
    check(errno == error_proto);
    alloc_free(sa.data);
    return 0;
  }
  std::string joined;
  for (const auto &e : want) joined += e + '\0';
  check(std::string(sa.data ? sa.data : "", sa.length) == joined);

  struct constmap cm = {};
  check(constmap_init(&cm, sa.data, sa.length, colon) != 0);
  // Where the entries start inside sa, to tell which one a hit points into.
  std::vector<const char *> at;
  for (size_t i = 0, off = 0; i < want.size(); off += want[i].size() + 1, ++i)
    at.push_back(sa.data + off);
  auto expected = [&](const std::string &k) -> const char * {
    int i = first_with(want, k, colon);
    if (i == -1) return nullptr;
    if (!colon) return at[i];
    size_t c = want[i].find(':');
    return c == std::string::npos ? at[i] + want[i].size() : at[i] + c + 1;
  };
  for (const auto &e : want) {
    std::string k = key_of(e, colon);
    check(constmap(&cm, k.data(), static_cast<unsigned int>(k.size())) == expected(k));
    check(expected(k) != nullptr);
    std::vector<std::string> others = {k + 'x', k.empty() ? "" : k.substr(1)};
    if (!k.empty()) others.push_back(k.substr(0, k.size() - 1) + char(k.back() ^ 0x40));
    for (const auto &o : others)
      check(constmap(&cm, o.data(), static_cast<unsigned int>(o.size())) == expected(o));
  }
  constmap_free(&cm);
  alloc_free(sa.data);
  return 0;
}
