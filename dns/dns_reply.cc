/*
 * Decides whether a message answers the query that was sent, and works out its full response code.
 * check_reply holds the ID, question and cookie against what Sent records, and its Fit tells the
 * caller to take the reply, ignore it or ask in another way. find_opt walks the packet to the OPT
 * record, which supplies both the cookie and the upper bits of the code.
 */
#include "base/byte.h"
#include "base/case.h"
#include "base/uint16.h"
#include "dns/dns.h"
#include "dns/reply_impl.h"

namespace velmo::dns {

namespace {

constexpr unsigned int opt_type = 41, cookie_code = 10;
constexpr unsigned int reply_cookie_min = 16, reply_cookie_max = 40;

struct Opt {
  unsigned int rdata; // position of its data
  unsigned int rdlength;
  unsigned int extended_rcode;
};

// The first OPT record among the additional records; false when there is
// none or the packet breaks off before it.
bool find_opt(const char *p, unsigned int len, Opt *opt) {
  if (len < 12) return false;
  uint16 count[4];
  for (int i = 0; i < 4; ++i) uint16_unpack_big(p + 4 + 2 * i, &count[i]);
  unsigned int pos = 12;
  for (unsigned int i = 0; i < count[0]; ++i) {
    pos = dns_packet_skipname(p, len, pos);
    // Positions returned by the packet readers are at most len, so len - pos cannot wrap.
    if (!pos || len - pos < 4) return false;
    pos += 4;
  }
  // Records of all three sections are walked, but with counts 1, 1 and 1 only the one at i = 2 may
  // match.
  unsigned int before = count[1] + count[2], records = before + count[3];
  for (unsigned int i = 0; i < records; ++i) {
    char header[10];
    pos = dns_packet_skipname(p, len, pos);
    if (!pos) return false;
    pos = dns_packet_copy(p, len, pos, header, 10);
    if (!pos) return false;
    uint16 type, rdlength;
    uint16_unpack_big(header, &type);
    uint16_unpack_big(header + 8, &rdlength);
    if (rdlength > len - pos) return false;
    if (i >= before && type == opt_type) {
      opt->rdata = pos;
      opt->rdlength = rdlength;
      // In an OPT record the first byte of the TTL field holds the upper eight bits of the
      // response code.
      opt->extended_rcode = static_cast<unsigned char>(header[4]);
      return true;
    }
    pos += rdlength;
  }
  return false;
}

enum class CookieIs { absent, malformed, ours, not_ours };

// The first COOKIE option settles the result, and cookie is filled only when that is ours.
CookieIs cookie_of(const char *p, unsigned int len, const char *client, ServerCookie *cookie) {
  Opt opt;
  if (!find_opt(p, len, &opt)) return CookieIs::absent;
  unsigned int pos = opt.rdata, end = opt.rdata + opt.rdlength;
  while (pos < end) {
    if (end - pos < 4) return CookieIs::malformed;
    uint16 code, n;
    uint16_unpack_big(p + pos, &code);
    uint16_unpack_big(p + pos + 2, &n);
    pos += 4;
    if (n > end - pos) return CookieIs::malformed;
    if (code == cookie_code) {
      // The option holds the 8-byte client cookie and then 8 to 32 bytes from the server, so a
      // client cookie alone counts as malformed.
      if (n < reply_cookie_min || n > reply_cookie_max) return CookieIs::malformed;
      if (!byte_equal(p + pos, client_cookie_length, client)) return CookieIs::not_ours;
      cookie->length = n - client_cookie_length;
      byte_copy(cookie->data, cookie->length, p + pos + client_cookie_length);
      return CookieIs::ours;
    }
    pos += n;
  }
  return CookieIs::absent;
}

bool cookie_acceptable(const Sent &s, const char *p, unsigned int len, ServerCookie *cookie) {
  if (!s.client_cookie) return true;
  switch (cookie_of(p, len, s.client_cookie, cookie)) {
  case CookieIs::ours:
    return true;
  case CookieIs::absent:
    // A server that has not yet sent a cookie may lack support, so silence about cookies is
    // accepted until it has.
    return !s.cookie_required;
  default:
    return false;
  }
}

bool refuses_edns(unsigned int rcode) {
  return rcode == rcode_formerr || rcode == rcode_notimp || rcode == rcode_badver;
}

} // namespace

// The caller must have checked that at least 4 bytes are there, as check_reply does before its own
// call.
unsigned int reply_rcode(const char *reply, unsigned int length) {
  unsigned int rcode = reply[3] & 15;
  Opt opt;
  // BADCOOKIE, for example, has 7 in the header and 1 in the OPT record: 7 | 1 << 4 is 23.
  if (find_opt(reply, length, &opt)) rcode |= opt.extended_rcode << 4;
  return rcode;
}

Fit check_reply(const Sent &s, const char *p, unsigned int len, ServerCookie *cookie) {
  // A length of 0 tells keep_cookie that no cookie came, so the stored one stays.
  cookie->length = 0;
  if (len < 12) return Fit::ignore;
  if (!byte_equal(p, 2, s.query)) return Fit::ignore; // ID
  if (!(p[2] & 0x80)) return Fit::ignore;             // a response
  if (p[4] == 0 && p[5] == 0) {
    // No question: only a server that does not know EDNS0 answers so.
    if (!s.edns || !refuses_edns(reply_rcode(p, len))) return Fit::ignore;
    return cookie_acceptable(s, p, len, cookie) ? Fit::edns_refused : Fit::ignore;
  }
  if (p[4] != 0 || p[5] != 1) return Fit::ignore; // one question
  const char *q = s.query + 12;
  // This must precede the comparisons, which read namelen + 4 bytes from p + 12.
  if (len - 12 < s.namelen + 4) return Fit::ignore;
  // Letter case is let pass here so that a reply wrong in nothing else can end as case_differs.
  // Label lengths stay below 64 and so are never taken for letters.
  if (case_diffb(p + 12, s.namelen, q)) return Fit::ignore;
  if (!byte_equal(p + 12 + s.namelen, 4, q + s.namelen)) return Fit::ignore; // type, class
  // The cookie first: a reply it shows forged must not send the question
  // over TCP, where a server without TCP would fail the lookup.
  if (!cookie_acceptable(s, p, len, cookie)) return Fit::ignore;
  if (s.exact_case && !byte_equal(p + 12, s.namelen, q)) return Fit::case_differs;
  return Fit::take;
}

} // namespace velmo::dns
