#include "base/byte.h"
#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"

// A name in a packet is a run of plain labels (length 1 to 63) ended by a
// zero byte or by a compression pointer (two bytes, top bits 11). Label
// types 01 and 10 are refused. Pointers may only lead to an earlier part of
// the packet than the run that holds them, so every jump goes strictly
// backwards and no packet can make a reader loop.

namespace {

constexpr unsigned int max_name = 255;
constexpr unsigned int max_pointers = 128;

unsigned int fail() {
  errno = error_proto;
  return 0;
}

} // namespace

unsigned int dns_packet_copy(const char *packet, unsigned int length, unsigned int pos, char *out,
                             unsigned int count) {
  if (pos > length || count > length - pos) return fail();
  byte_copy(out, count, packet + pos);
  return pos + count;
}

unsigned int dns_packet_skipname(const char *packet, unsigned int length, unsigned int pos) {
  unsigned int namelen = 0;
  for (;;) {
    if (pos >= length) return fail();
    unsigned int c = static_cast<unsigned char>(packet[pos]);
    if (c >= 192) return pos + 2 > length ? fail() : pos + 2;
    if (c >= 64) return fail();
    namelen += c + 1;
    if (namelen > max_name) return fail();
    ++pos;
    if (!c) return pos;
    pos += c;
  }
}

unsigned int dns_packet_getname(const char *packet, unsigned int length, unsigned int pos,
                                char **name) {
  char buf[max_name];
  unsigned int namelen = 0;
  unsigned int after = 0; // position after the name where it first appears
  unsigned int run = pos; // start of the run of labels being read
  unsigned int pointers = 0;
  for (;;) {
    if (pos >= length) return fail();
    unsigned int c = static_cast<unsigned char>(packet[pos]);
    if (c >= 192) {
      if (pos + 2 > length) return fail();
      unsigned int target = ((c & 63) << 8) | static_cast<unsigned char>(packet[pos + 1]);
      if (target >= run || ++pointers > max_pointers) return fail();
      if (!after) after = pos + 2;
      pos = run = target;
      continue;
    }
    if (c >= 64) return fail();
    if (namelen + c + 1 > max_name || c + 1 > length - pos) return fail();
    byte_copy(buf + namelen, c + 1, packet + pos);
    namelen += c + 1;
    pos += c + 1;
    if (!c) break;
  }
  if (!after) after = pos;

  char *x = alloc(namelen);
  if (!x) return 0;
  byte_copy(x, namelen, buf);
  if (*name) alloc_free(*name);
  *name = x;
  return after;
}
