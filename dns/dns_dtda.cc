/*
 * Appends a wire-form name to out as lower-case dotted text, with bytes outside letters, digits, -
 * and _ escaped so that dns_domain_fromdot reads them back. On 0, out may already hold part of the
 * name.
 */
#include "dns/dns.h"

namespace {

bool plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

int dns_domain_todot_cat(stralloc *out, const char *name) {
  if (!*name) return stralloc_append(out, ".");
  for (;;) {
    unsigned int n = static_cast<unsigned char>(*name++);
    while (n--) {
      unsigned char c = static_cast<unsigned char>(*name++);
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      if (plain(c)) {
        char ch = static_cast<char>(c);
        if (!stralloc_append(out, &ch)) return 0;
      } else {
        // A dot inside a label is 46, whose octal digits 0, 5 and 6 give \056.
        char esc[4] = {'\\', static_cast<char>('0' + (c >> 6)),
                       static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
        if (!stralloc_catb(out, esc, 4)) return 0;
      }
    }
    if (!*name) return 1;
    if (!stralloc_append(out, ".")) return 0;
  }
}
