// Arbitrary bytes as the answer to a TLSA query: dns_tlsa_packet fails
// exactly when the model does, and otherwise gives the model's TLSA
// records, in order, each as its three fields, the data's length and the
// data.
#include "dns_answer_model.h"
#include "mem/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65535) return 0;
  const char *packet = reinterpret_cast<const char *>(data);
  auto length = static_cast<unsigned int>(size);

  std::vector<model::Record> records;
  bool ok = model::walk(packet, length, records);
  std::string expected;
  for (const auto &r : records) {
    if (r.type != 52 || r.cls != 1) continue;
    if (r.len < 3 || r.pos > length || length - r.pos < r.len) {
      ok = false;
      break;
    }
    unsigned int n = r.len - 3;
    expected.append(packet + r.pos, 3);
    expected += static_cast<char>(n >> 8);
    expected += static_cast<char>(n & 255);
    expected.append(packet + r.pos + 3, n);
  }

  stralloc out = {};
  int got = dns_tlsa_packet(&out, packet, length);
  if (got != (ok ? 0 : -1)) std::abort();
  if (ok && std::string(out.data ? out.data : "", out.length) != expected) std::abort();
  alloc_free(out.data);
  return 0;
}
