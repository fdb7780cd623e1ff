// Arbitrary bytes as the answer to an MX query: dns_mx_packet fails exactly
// when the model does; otherwise its result code is the model's and its
// exchanges are the model's, ordered by preference.
#include "dns_answer_model.h"
#include "mem/alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65535) return 0;
  const char *packet = reinterpret_cast<const char *>(data);
  auto length = static_cast<unsigned int>(size);

  std::vector<model::Record> records;
  bool ok = model::walk(packet, length, records);
  std::vector<std::pair<unsigned int, std::string>> expected;
  bool root = false;
  char *name = nullptr;
  for (const auto &r : records) {
    if (r.type != 15 || r.cls != 1) continue;
    // The root name is one byte, so two preference bytes and a name need at least 3. Testing r.pos
    // > length first keeps the unsigned subtraction from wrapping.
    if (r.len < 3 || r.pos > length || length - r.pos < 2) {
      ok = false;
      break;
    }
    unsigned int end = dns_packet_getname(packet, length, r.pos + 2, &name);
    // The name must fill the rest of the record exactly: with r.pos 40 and r.len 9 it starts at 42
    // and has to end at 49.
    if (!end || end != r.pos + r.len) {
      ok = false;
      break;
    }
    stralloc text = {};
    if (!dns_domain_todot_cat(&text, name)) std::abort();
    expected.emplace_back(model::u16(packet + r.pos), std::string(text.data, text.length));
    alloc_free(text.data);
    // Each record overwrites this, but it is read only when there is one record.
    root = !*name;
  }
  dns_domain_free(&name);

  stralloc out = {};
  int got = dns_mx_packet(&out, packet, length);
  if (!ok) {
    if (got != -1) std::abort();
  } else {
    // Rcode 3 is tested first, so it decides the result even when the answer holds MX records; out
    // must then be empty.
    int code = (packet[3] & 15) == 3          ? DNS_MX_NXDOMAIN
               : expected.empty()             ? DNS_MX_NONE
               : expected.size() == 1 && root ? DNS_MX_NULL
                                              : DNS_MX_FOUND;
    if (got != code) std::abort();
    std::vector<std::pair<unsigned int, std::string>> seen;
    unsigned int i = 0;
    while (i < out.length) {
      if (out.length - i < 3) std::abort();
      std::string n(out.data + i + 2);
      if (i + 2 + n.size() >= out.length) std::abort(); // the 0 byte must be there
      seen.emplace_back(model::u16(out.data + i), n);
      // For "mx.a" this steps 2 + 4 + 1 = 7 bytes.
      i += 2 + static_cast<unsigned int>(n.size()) + 1;
    }
    if (code == DNS_MX_NXDOMAIN || code == DNS_MX_NONE) {
      if (!seen.empty()) std::abort();
    } else {
      // The order is checked before sorting. Equal preferences may come in either order, so both
      // lists are then sorted in full to compare them as sets with duplicates.
      for (std::size_t k = 1; k < seen.size(); ++k)
        if (seen[k - 1].first > seen[k].first) std::abort();
      std::sort(seen.begin(), seen.end());
      std::sort(expected.begin(), expected.end());
      if (seen != expected) std::abort();
    }
  }
  alloc_free(out.data);
  return 0;
}
