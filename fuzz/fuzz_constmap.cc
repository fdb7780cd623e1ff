// The constant-string set against a plain scan: the input is a flag byte,
// an entry list up to the first 0xff byte, then lookups separated by '\n'
// (NULs and every other byte allowed). Every lookup must give exactly what
// a scan for the first case-insensitively equal key gives.

#include "mail/constmap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool equal(const char *a, const std::string &b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const char *scan(const std::string &list, int flagcolon, const std::string &q) {
  size_t end = list.rfind('\0');
  if (end == std::string::npos) return nullptr;
  for (size_t i = 0; i <= end;) {
    const char *e = list.data() + i;
    size_t n = 0;
    while (e[n] && !(flagcolon && e[n] == ':')) ++n;
    if (n == q.size() && equal(e, q)) return !flagcolon ? e : e[n] ? e + n + 1 : e + n;
    i += std::string(e).size() + 1;
  }
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  int flagcolon = data[0] & 1;
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  size_t split = rest.find('\xff');
  std::string list = rest.substr(0, split);
  std::vector<std::string> queries;
  if (split != std::string::npos) {
    std::string qs = rest.substr(split + 1);
    for (size_t i = 0;;) {
      size_t nl = qs.find('\n', i);
      queries.push_back(qs.substr(i, nl - i));
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
  }
  struct constmap cm = {};
  if (!constmap_init(&cm, list.data(), static_cast<unsigned int>(list.size()), flagcolon)) abort();
  for (const auto &q : queries)
    if (constmap(&cm, q.data(), static_cast<unsigned int>(q.size())) != scan(list, flagcolon, q))
      abort();
  constmap_free(&cm);
  return 0;
}
