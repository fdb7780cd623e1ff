/*
 * Measures wire-form names by hopping between length bytes, with no bound but the final zero, and
 * frees them.
 */
#include "dns/dns.h"
#include "mem/alloc.h"

unsigned int dns_domain_length(const char *name) {
  const char *x = name;
  while (unsigned int c = static_cast<unsigned char>(*x)) x += c + 1;
  return static_cast<unsigned int>(x - name) + 1;
}

void dns_domain_free(char **name) {
  if (*name) {
    alloc_free(*name);
    *name = nullptr;
  }
}
