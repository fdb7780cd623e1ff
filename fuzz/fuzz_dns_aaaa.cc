// Arbitrary bytes as the answer to an AAAA query: dns_ip6_packet fails
// exactly when the model does, and otherwise gives the model's addresses
// in some order.
#include "dns_answer_model.h"
#include "mem/alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65535) return 0;
  const char *packet = reinterpret_cast<const char *>(data);
  auto length = static_cast<unsigned int>(size);

  std::vector<model::Record> records;
  bool ok = model::walk(packet, length, records);
  std::vector<std::string> expected;
  for (const auto &r : records) {
    if (r.type != 28 || r.cls != 1 || r.len != 16) continue;
    if (r.pos > length || length - r.pos < 16) {
      ok = false;
      break;
    }
    expected.emplace_back(packet + r.pos, 16);
  }

  stralloc out = {};
  int got = dns_ip6_packet(&out, packet, length);
  if (got != (ok ? 0 : -1)) std::abort();
  if (ok) {
    if (out.length != 16 * expected.size()) std::abort();
    std::vector<std::string> seen;
    for (unsigned int i = 0; i < out.length; i += 16) seen.emplace_back(out.data + i, 16);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    if (seen != expected) std::abort();
  }
  alloc_free(out.data);
  return 0;
}
