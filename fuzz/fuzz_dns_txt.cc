// Arbitrary bytes as the answer to a TXT query: dns_txt_packet fails
// exactly when the model does, and otherwise gives the model's records, in
// order, each length-prefixed.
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
    if (r.type != 16 || r.cls != 1) continue;
    if (r.pos > length || length - r.pos < r.len) {
      ok = false;
      break;
    }
    std::string joined;
    unsigned int i = 0;
    while (ok && i < r.len) {
      unsigned int n = static_cast<unsigned char>(packet[r.pos + i]);
      if (i + 1 + n > r.len)
        ok = false;
      else
        joined.append(packet + r.pos + i + 1, n);
      i += 1 + n;
    }
    if (!ok) break;
    expected += static_cast<char>(joined.size() >> 8);
    expected += static_cast<char>(joined.size() & 255);
    expected += joined;
  }

  stralloc out = {};
  int got = dns_txt_packet(&out, packet, length);
  if (got != (ok ? 0 : -1)) std::abort();
  if (ok && std::string(out.data ? out.data : "", out.length) != expected) std::abort();
  alloc_free(out.data);
  return 0;
}
