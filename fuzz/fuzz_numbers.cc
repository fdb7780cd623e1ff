// Number scanning and formatting against straightforward models.

#include "base/fmt.h"
#include "base/ip4.h"
#include "base/scan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the leading digits below base and stores how many there were. In base 8, "178" gives 15
// with a count of 2. A value too large wraps as unsigned arithmetic does, and the scanners must
// wrap the same way.
unsigned long model_scan(const std::string &s, unsigned base, unsigned *count) {
  unsigned long v = 0;
  unsigned i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] < static_cast<char>('0' + base)) {
    v = v * base + static_cast<unsigned long>(s[i] - '0');
    ++i;
  }
  *count = i;
  return v;
}

std::string model_fmt(unsigned long v) {
  std::string s;
  // The loop body runs once even for 0, which gives "0" and not an empty string.
  do {
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v);
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string s = text.substr(0, text.find('\0'));

  for (unsigned base : {10u, 8u}) {
    // With no digits the model gives 0, so a scanner that left the 12345 in place would abort
    // here.
    unsigned long got = 12345, want;
    unsigned count;
    want = model_scan(s, base, &count);
    unsigned n = base == 10 ? scan_ulong(s.c_str(), &got) : scan_8long(s.c_str(), &got);
    if (n != count || got != want) std::abort();
  }

  if (size >= 8) {
    unsigned long v;
    std::memcpy(&v, data, sizeof v);
    char buf[FMT_ULONG + 8];
    // The filler shows whether fmt_ulong wrote past its digits, a zero byte included; that is why
    // the terminator is added by hand before scanning back.
    std::memset(buf, '#', sizeof buf);
    unsigned len = fmt_ulong(buf, v);
    std::string want = model_fmt(v);
    if (len != want.size() || std::string(buf, len) != want || buf[len] != '#') std::abort();
    if (fmt_ulong(nullptr, v) != len) std::abort();
    unsigned long back;
    buf[len] = 0;
    if (scan_ulong(buf, &back) != len || back != v) std::abort();
  }

  char ip[4] = {1, 2, 3, 4};
  unsigned n = ip4_scan(s.c_str(), ip);
  // Model: four decimal numbers separated by dots, each kept modulo 256.
  unsigned pos = 0, want = 0;
  char want_ip[4];
  bool ok = true;
  for (int k = 0; k < 4 && ok; ++k) {
    if (k) {
      if (pos >= s.size() || s[pos] != '.')
        ok = false;
      else
        ++pos;
    }
    unsigned count;
    // After a final dot pos equals s.size(), where substr gives an empty string, so count is 0 and
    // the address fails.
    unsigned long v = ok ? model_scan(s.substr(pos), 10, &count) : 0;
    if (!ok || !count)
      ok = false;
    else {
      // 256 is kept as 0 and 257 as 1.
      want_ip[k] = static_cast<char>(v & 255);
      pos += count;
    }
  }
  want = ok ? pos : 0;
  if (n != want) std::abort();
  if (n) {
    if (std::memcmp(ip, want_ip, 4) != 0) std::abort();
    char out[IP4_FMT];
    unsigned len = ip4_fmt(out, ip);
    if (len != ip4_fmt(nullptr, ip) || len > 15) std::abort();
    char again[4];
    std::string dotted(out, len);
    if (ip4_scan(dotted.c_str(), again) != len || std::memcmp(again, ip, 4) != 0) std::abort();
  }
  return 0;
}
