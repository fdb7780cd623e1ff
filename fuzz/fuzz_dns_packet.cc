// Arbitrary bytes as a DNS answer: the parsers stay inside the packet and
// always finish; every name read is a well-formed wire name, and skipping a
// name ends where reading it ends.
#include "dns/dns.h"
#include "mem/alloc.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check_name(const char *name) {
  unsigned int pos = 0;
  for (;;) {
    unsigned int c = static_cast<unsigned char>(name[pos]);
    if (c > 63) std::abort();
    pos += c + 1;
    if (pos > 255) std::abort();
    if (!c) return;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65535) return 0;
  const char *packet = reinterpret_cast<const char *>(data);
  auto length = static_cast<unsigned int>(size);

  stralloc out = {};
  if (dns_ip4_packet(&out, packet, length) == 0 && out.length % 4) std::abort();
  dns_name_packet(&out, packet, length);
  alloc_free(out.data);

  char *name = nullptr;
  for (unsigned int pos = 0; pos <= length && pos < 600; ++pos) {
    unsigned int skipped = dns_packet_skipname(packet, length, pos);
    unsigned int got = dns_packet_getname(packet, length, pos, &name);
    if (skipped > length || got > length) std::abort();
    if (got) {
      check_name(name);
      if (skipped != got) std::abort();
    }
  }
  dns_domain_free(&name);
  return 0;
}
