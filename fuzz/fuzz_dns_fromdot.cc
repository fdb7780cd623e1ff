// Arbitrary text as a domain name: an encoding that succeeds is a
// well-formed wire name, and writing it as text and reading that back gives
// the same wire name up to letter case.
#include "base/case.h"
#include "dns/dns.h"
#include "mem/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  char *name = nullptr;
  if (!dns_domain_fromdot(&name, reinterpret_cast<const char *>(data),
                          static_cast<unsigned int>(size)))
    return 0;
  unsigned int len = dns_domain_length(name);
  if (len > 255) std::abort();
  for (unsigned int pos = 0; name[pos]; pos += static_cast<unsigned char>(name[pos]) + 1)
    if (static_cast<unsigned char>(name[pos]) > 63) std::abort();

  stralloc text = {};
  if (!dns_domain_todot_cat(&text, name)) std::abort();
  char *again = nullptr;
  if (!dns_domain_fromdot(&again, text.data, text.length)) std::abort();
  if (dns_domain_length(again) != len) std::abort();
  if (case_diffb(again, len, name)) std::abort();

  alloc_free(text.data);
  dns_domain_free(&name);
  dns_domain_free(&again);
  return 0;
}
