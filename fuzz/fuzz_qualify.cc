// wraps: dns_resolve
// Name qualification with a stub in place of the query transport, against
// a plain model of the rules. Input: 8 bytes choosing the stub's answers
// (per query: no address, one, two, or a failure), then the name up to a
// 0xff byte, then the rules; name and rule bytes are drawn from a small
// alphabet of letters, digits and the rule syntax. The result, errno, the
// addresses, the final fqdn and the names asked, in order, must be the
// model's.
#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const uint8_t *choices;
std::vector<std::string> asked; // names as the stub saw them, in order

// Joins the labels with dots and adds no final dot, the same form encodable gives, so the two
// lists of names can be compared as strings. The root name gives "".
std::string from_wire(const char *q) {
  std::string text;
  for (unsigned int pos = 0; q[pos]; pos += static_cast<unsigned char>(q[pos]) + 1) {
    if (!text.empty()) text += '.';
    text.append(q + pos + 1, static_cast<unsigned char>(q[pos]));
  }
  return text;
}

std::string u16(unsigned int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// The addresses the stub gives for query k (choice 3: it fails).
std::string stub_addresses(size_t k) {
  // Each query takes two bits: k % 8 picks the byte and k / 8 % 4 the pair in it. Query 9 reads
  // bits 2 and 3 of byte 1, and from query 32 on the choices repeat.
  unsigned int c = choices[k % 8] >> (k / 8 % 4 * 2) & 3;
  std::string ips;
  for (unsigned int i = 0; i < c && c < 3; ++i)
    ips += std::string("\xc0\x00\x02", 3) + static_cast<char>(k * 2 + i + 1);
  return ips;
}
bool stub_fails(size_t k) { return (choices[k % 8] >> (k / 8 % 4 * 2) & 3) == 3; }

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool same(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Applies the rules in order, each to the name the earlier ones left. With "*.b:.a" the name "a.b"
// becomes "a.a".
void rewrite(std::string &fqdn, const std::string &rules) {
  size_t i = 0;
  for (;;) {
    size_t end = rules.find('\0', i);
    if (end == std::string::npos) return; // an unfinished rule is no rule
    std::string rule = rules.substr(i, end - i);
    i = end + 1;
    if (rule.empty() || !std::strchr("=*?-", rule[0])) continue;
    // The first colon ends the pattern; later ones belong to the replacement.
    size_t colon = rule.find(':');
    if (colon == std::string::npos) continue;
    std::string pattern = rule.substr(1, colon - 1), replacement = rule.substr(colon + 1);
    size_t k = pattern.size(), n = fqdn.size();
    // Ruling out k > n first keeps n - k from wrapping below. A '=' rule must match the whole
    // name.
    if (k > n || (rule[0] == '=' && k != n)) continue;
    if (!same(fqdn.substr(n - k), pattern)) continue;
    if (rule[0] == '?' && fqdn.substr(0, n - k).find_first_of(".[]") != std::string::npos) continue;
    // A '-' rule drops the whole name, while the others keep what stood before the match. For '='
    // that part is empty.
    fqdn = (rule[0] == '-' ? "" : fqdn.substr(0, n - k)) + replacement;
  }
}

// Digits, dots and brackets: the addresses written, no query.
bool literal(const std::string &name, std::string &ips) {
  if (name.find_first_not_of("0123456789.[]") != std::string::npos) return false;
  ips.clear();
  unsigned char acc = 0;
  // The added dot closes the last number. Brackets are skipped without ending one, so "1[9" reads
  // as 19, and numbers wrap at 256.
  for (char c : name + '.') {
    if (c == '.') {
      ips += static_cast<char>(acc);
      acc = 0;
    } else if (c >= '0' && c <= '9') {
      acc = static_cast<unsigned char>(acc * 10 + (c - '0'));
    }
  }
  // Only whole groups of four bytes count: "1.1.1" leaves no address, yet it is still a literal
  // and asks no query. The empty name ends here too.
  ips.resize(ips.size() & ~size_t{3});
  return true;
}

// A name the wire form can carry: labels of at most 63 bytes, 255 in all.
bool encodable(const std::string &name, std::string &dotted) {
  std::vector<std::string> labels;
  // Starts at 1 for the zero byte that ends a wire name; each label then adds its length byte and
  // its text.
  size_t total = 1;
  for (size_t i = 0; i <= name.size();) {
    size_t dot = name.find('.', i);
    if (dot == std::string::npos) dot = name.size();
    // Empty labels are passed over, so "a..b." is asked as "a.b".
    if (dot > i) {
      if (dot - i > 63) return false;
      labels.push_back(name.substr(i, dot - i));
      total += dot - i + 1;
    }
    i = dot + 1;
  }
  if (total > 255) return false;
  dotted.clear();
  for (const auto &l : labels) dotted += (dotted.empty() ? "" : ".") + l;
  return true;
}

struct Outcome {
  int result;
  int error;
  std::string ips, fqdn;
  std::vector<std::string> asked;
};

Outcome model(const std::string &name, const std::string &rules) {
  Outcome o{0, 0, "", name, {}};
  rewrite(o.fqdn, rules);
  std::vector<std::string> tries;
  // The part before the first '+' is the base, and each later part is a suffix to try on it.
  // "a+.b+.1" tries "a.b", then "a.1"; "a+.b+" tries "a.b", then plain "a".
  size_t plus = o.fqdn.find('+');
  if (plus == std::string::npos) {
    tries.push_back(o.fqdn);
  } else {
    std::string base = o.fqdn.substr(0, plus), rest = o.fqdn.substr(plus + 1);
    for (size_t i = 0;;) {
      size_t j = rest.find('+', i);
      tries.push_back(base + rest.substr(i, j == std::string::npos ? j : j - i));
      if (j == std::string::npos) break;
      i = j + 1;
    }
  }
  for (size_t t = 0; t < tries.size(); ++t) {
    o.fqdn = tries[t];
    std::string dotted;
    if (!literal(tries[t], o.ips)) {
      // A failure ends the search at once, with no later suffix tried. Names asked before it stay
      // in the list, since the code under test must have asked them too.
      if (!encodable(tries[t], dotted)) return {-1, error_proto, "", o.fqdn, o.asked};
      // The index is taken before the push, as in __wrap_dns_resolve, so model and stub read the
      // same choice for the same query.
      size_t k = o.asked.size();
      o.asked.push_back(dotted);
      if (stub_fails(k)) return {-1, error_timeout, "", o.fqdn, o.asked};
      o.ips = stub_addresses(k);
    }
    // The first try with addresses wins. If none has any, the result is still 0, with no addresses
    // and the last try as fqdn.
    if (!o.ips.empty()) break;
  }
  return o;
}

std::string sorted_ips(const std::string &ips) {
  std::vector<std::string> v;
  for (size_t i = 0; i + 4 <= ips.size(); i += 4) v.push_back(ips.substr(i, 4));
  std::sort(v.begin(), v.end());
  std::string s;
  for (const auto &x : v) s += x;
  return s;
}

const char alphabet[] = "ab1.+[]:=*?-A9";

} // namespace

// Takes the place of dns_resolve at link time. It records the name, then either fails with
// error_timeout or leaves a complete reply packet in dns_resolve_tx, where the caller looks for
// the answer.
extern "C" int __wrap_dns_resolve(const char *q, const char type[2]) {
  check(std::memcmp(type, DNS_T_A, 2) == 0);
  size_t k = asked.size();
  asked.push_back(from_wire(q));
  if (stub_fails(k)) {
    errno = error_timeout;
    return -1;
  }
  std::string ips = stub_addresses(k);
  std::string wire;
  for (unsigned int pos = 0;; pos += static_cast<unsigned char>(q[pos]) + 1) {
    wire.append(q + pos, static_cast<unsigned char>(q[pos]) + 1);
    if (!q[pos]) break;
  }
  // Header with one question and one answer per address, then the question itself. Each answer
  // names its owner by a pointer to offset 12, where the question's name starts right after the
  // header.
  std::string p = u16(0) + u16(0x8180) + u16(1) + u16(ips.size() / 4) + u16(0) + u16(0) + wire +
                  u16(1) + u16(1);
  for (size_t i = 0; i < ips.size(); i += 4)
    p += std::string("\xc0\x0c", 2) + u16(1) + u16(1) + u16(0) + u16(300) + u16(4) +
         ips.substr(i, 4);
  // Must come before the new reply is stored, or it would act on the new buffer.
  dns_transmit_free(&dns_resolve_tx);
  dns_resolve_tx.reply = static_cast<char *>(alloc(static_cast<unsigned int>(p.size())));
  check(dns_resolve_tx.reply != nullptr);
  std::memcpy(dns_resolve_tx.reply, p.data(), p.size());
  dns_resolve_tx.reply_length = static_cast<unsigned int>(p.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > 2048) return 0;
  choices = data;
  std::string name, rules;
  size_t i = 8;
  for (; i < size && data[i] != 0xff; ++i) name += alphabet[data[i] % (sizeof alphabet - 1)];
  // The first step skips the 0xff. Without one, i is already past the end and the rules stay
  // empty. A low half of 15 gives the zero byte that ends a rule; 14 wraps round to 'a'.
  for (++i; i < size; ++i)
    rules += data[i] % 16 == 15 ? '\0' : alphabet[data[i] % 16 % (sizeof alphabet - 1)];
  Outcome want = model(name, rules);

  stralloc out = {}, fqdn = {}, in = {}, r = {};
  check(stralloc_copyb(&in, name.data(), static_cast<unsigned int>(name.size())) != 0);
  check(stralloc_copyb(&r, rules.data(), static_cast<unsigned int>(rules.size())) != 0);
  // asked outlives a run, so names from the previous input must go before the stub numbers its
  // queries from 0.
  asked.clear();
  errno = 0;
  int got = dns_ip4_qualify_rules(&out, &fqdn, &in, &r);
  check(got == want.result);
  check(asked == want.asked);
  if (got == -1) {
    check(errno == want.error);
  } else {
    // Addresses are compared without regard to order, but a repeated address must appear as often
    // as in the model.
    check(sorted_ips(std::string(out.data ? out.data : "", out.length)) == sorted_ips(want.ips));
    check(std::string(fqdn.data ? fqdn.data : "", fqdn.length) == want.fqdn);
  }
  for (stralloc *s : {&out, &fqdn, &in, &r}) alloc_free(s->data);
  return 0;
}
