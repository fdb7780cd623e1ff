/*
 * Turns dotted text into a wire-form name in a new area. Builder gathers one label at a time and,
 * at each dot and at the end, moves it into name behind its length byte: "a.bc" becomes 1 a 2 b c
 * 0. The old *out is freed and replaced only on success.
 */
#include "base/byte.h"
#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"

namespace {

struct Builder {
  char label[63];
  unsigned int labellen = 0;
  char name[255];
  unsigned int namelen = 0;

  bool add(char c) {
    if (labellen >= sizeof label) return false;
    label[labellen++] = c;
    return true;
  }
  // An empty label (leading, doubled or final dot) adds nothing.
  bool end_label() {
    if (!labellen) return true;
    if (namelen + labellen + 1 > sizeof name) return false;
    name[namelen++] = static_cast<char>(labellen);
    byte_copy(name + namelen, labellen, label);
    namelen += labellen;
    labellen = 0;
    return true;
  }
};

bool is_octal(char c) { return c >= '0' && c <= '7'; }

} // namespace

int dns_domain_fromdot(char **out, const char *text, unsigned int len) {
  // Set first, so that the refusals of long labels and names below can simply return 0.
  errno = error_proto;
  Builder b;
  unsigned int i = 0;
  while (i < len) {
    char c = text[i++];
    if (c == '.') {
      if (!b.end_label()) return 0;
      continue;
    }
    if (c == '\\') {
      if (i == len) break;
      c = text[i++];
      if (is_octal(c)) {
        unsigned int value = static_cast<unsigned int>(c - '0');
        // Up to three octal digits make one byte: \056 is 5 * 8 + 6 = 46, a dot that belongs to
        // the label and does not end it.
        for (int digits = 1; digits < 3 && i < len && is_octal(text[i]); ++digits)
          value = value * 8 + static_cast<unsigned int>(text[i++] - '0');
        c = static_cast<char>(value & 255);
      }
    }
    if (!b.add(c)) return 0;
  }
  if (!b.end_label()) return 0;
  if (b.namelen + 1 > sizeof b.name) return 0;
  b.name[b.namelen++] = 0;

  char *x = alloc(b.namelen);
  if (!x) return 0;
  byte_copy(x, b.namelen, b.name);
  if (*out) alloc_free(*out);
  *out = x;
  return 1;
}
