// IPv6 text against the C library: ip6_scan reads the longest prefix that
// inet_pton accepts, and ip6_fmt writes what inet_ntop writes, except that
// inet_ntop shows an address with 96 zero bits before a nonzero last part
// as a dotted quad where the canonical text keeps hex.

#include "base/ip6.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned int model_scan(const std::string &s, char ip[16]) {
  for (size_t len = s.size() < 45 ? s.size() : 45; len > 0; --len)
    if (inet_pton(AF_INET6, s.substr(0, len).c_str(), ip) == 1)
      return static_cast<unsigned int>(len);
  return 0;
}

std::string model_fmt(const unsigned char *b) {
  char text[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, b, text, sizeof text)) std::abort();
  static const unsigned char zero[12] = {};
  if (std::memcmp(b, zero, 12) == 0 && (b[12] || b[13])) {
    std::snprintf(text, sizeof text, "::%x:%x", b[12] << 8 | b[13], b[14] << 8 | b[15]);
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string s = text.substr(0, text.find('\0'));

  char ip[16], want[16];
  std::memset(ip, 'x', sizeof ip);
  unsigned int n = ip6_scan(s.c_str(), ip);
  if (n != model_scan(s, want)) std::abort();
  if (n && std::memcmp(ip, want, 16) != 0) std::abort();
  if (!n && std::string(ip, 16) != std::string(16, 'x')) std::abort();

  // The scanned address, or the first 16 bytes of the input, formatted.
  const unsigned char *b = reinterpret_cast<const unsigned char *>(n ? ip : nullptr);
  if (!b && size >= 16) b = data;
  if (!b) return 0;
  char out[IP6_FMT + 1];
  std::memset(out, '#', sizeof out);
  unsigned int len = ip6_fmt(out, reinterpret_cast<const char *>(b));
  if (len >= IP6_FMT || out[len] != '#') std::abort();
  if (ip6_fmt(nullptr, reinterpret_cast<const char *>(b)) != len) std::abort();
  if (std::string(out, len) != model_fmt(b)) std::abort();
  out[len] = 0;
  char back[16];
  if (ip6_scan(out, back) != len || std::memcmp(back, b, 16) != 0) std::abort();
  return 0;
}
