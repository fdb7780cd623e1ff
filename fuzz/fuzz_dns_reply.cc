// Arbitrary bytes as a UDP reply to a query made from the input: the
// transport's reply check takes, refuses, or sends to TCP exactly the
// replies a plain model says, and hands back the server cookie the model
// finds.
//
// Input: a flags byte (1 the query carried an OPT record, 2 letters must
// come back as sent, 4 a client cookie was sent, 8 the server has sent
// cookies before, 16 the reply begins with the query's ID and question,
// 32 then with every letter's case turned, 64 an OPT record with a COOKIE
// option follows it), a label length byte, the label, the query's ID (2
// bytes), the client cookie (8 bytes), a cookie byte (the option's length
// in its low 6 bits, 64 the client cookie in it changed, 128 the option
// running one byte past its record), then the reply (or what follows the ID
// and question in it).
#include "dns/dns.h"
#include "dns/reply_impl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using velmo::dns::Fit;

unsigned int u16(const std::string &s, unsigned int pos) {
  return static_cast<unsigned int>(static_cast<unsigned char>(s[pos])) << 8 |
         static_cast<unsigned char>(s[pos + 1]);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

struct Model {
  bool edns, exact, sent_cookie, required;
  std::string query, client;
  unsigned int namelen;
};

// The data of the first OPT record among the additional records, or false.
bool opt_of(const std::string &r, unsigned int *rdata, unsigned int *rdlength, unsigned int *ext) {
  const char *p = r.data();
  auto len = static_cast<unsigned int>(r.size());
  unsigned int pos = 12;
  for (unsigned int i = 0; i < u16(r, 4); ++i) {
    pos = dns_packet_skipname(p, len, pos);
    if (!pos || pos + 4 > len) return false;
    pos += 4;
  }
  unsigned int before = u16(r, 6) + u16(r, 8), all = before + u16(r, 10);
  for (unsigned int i = 0; i < all; ++i) {
    pos = dns_packet_skipname(p, len, pos);
    if (!pos || pos + 10 > len) return false;
    unsigned int type = u16(r, pos), n = u16(r, pos + 8);
    if (pos + 10 + n > len) return false;
    if (i >= before && type == 41) {
      *rdata = pos + 10;
      *rdlength = n;
      *ext = static_cast<unsigned char>(r[pos + 4]);
      return true;
    }
    pos += 10 + n;
  }
  return false;
}

// Whether the cookie lets the reply be taken, and the server cookie in it.
bool cookie_ok(const Model &m, const std::string &r, std::string *server) {
  if (!m.sent_cookie) return true;
  unsigned int at, n, ext;
  if (!opt_of(r, &at, &n, &ext)) return !m.required;
  unsigned int end = at + n;
  while (at != end) {
    if (at + 4 > end) return false;
    unsigned int code = u16(r, at), size = u16(r, at + 2);
    if (at + 4 + size > end) return false;
    if (code == 10) {
      if (size < 16 || size > 40) return false;
      if (r.compare(at + 4, 8, m.client) != 0) return false;
      *server = r.substr(at + 12, size - 8);
      return true;
    }
    at += 4 + size;
  }
  return !m.required;
}

Fit model_fit(const Model &m, const std::string &r, std::string *server) {
  if (r.size() < 12) return Fit::ignore;
  if (r.compare(0, 2, m.query, 0, 2) != 0 || !(r[2] & 0x80)) return Fit::ignore;
  if (u16(r, 4) == 0) {
    unsigned int at, n, ext = 0;
    unsigned int rcode = r[3] & 15;
    if (opt_of(r, &at, &n, &ext)) rcode |= ext << 4;
    if (!m.edns || (rcode != 1 && rcode != 4 && rcode != 16)) return Fit::ignore;
    return cookie_ok(m, r, server) ? Fit::edns_refused : Fit::ignore;
  }
  if (u16(r, 4) != 1 || r.size() < 12 + m.namelen + 4) return Fit::ignore;
  for (unsigned int i = 12; i < 12 + m.namelen; ++i)
    if (lower(r[i]) != lower(m.query[i])) return Fit::ignore;
  if (r.compare(12 + m.namelen, 4, m.query, 12 + m.namelen, 4) != 0) return Fit::ignore;
  if (!cookie_ok(m, r, server)) return Fit::ignore;
  if (m.exact && r.compare(12, m.namelen, m.query, 12, m.namelen) != 0) return Fit::case_differs;
  return Fit::take;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 65535) return 0;
  std::string in(reinterpret_cast<const char *>(data), size);
  unsigned int flags = data[0], label = data[1] % 63 + 1;
  if (size < 2 + label + 2 + 8 + 1) return 0;
  Model m;
  m.edns = flags & 1;
  m.exact = flags & 2;
  m.sent_cookie = (flags & 4) && m.edns;
  m.required = (flags & 8) && m.sent_cookie;
  std::string name = std::string(1, static_cast<char>(label)) + in.substr(2, label) + '\0';
  m.namelen = static_cast<unsigned int>(name.size());
  std::string question = name + std::string("\0\1\0\1", 4);
  m.query = in.substr(2 + label, 2) + std::string("\1\0\0\1\0\0\0\0\0", 9) +
            static_cast<char>(m.edns) + question;
  m.client = in.substr(4 + label, 8);
  unsigned int cookie_byte = data[12 + label];
  std::string reply = in.substr(13 + label);
  if (flags & 16) {
    std::string q = question;
    if (flags & 32)
      for (unsigned int i = 1; i < m.namelen; ++i)
        if (lower(q[i]) >= 'a' && lower(q[i]) <= 'z') q[i] = static_cast<char>(q[i] ^ 32);
    std::string header = reply.substr(0, 10);
    reply = m.query.substr(0, 2) + header + q + (reply.size() > 10 ? reply.substr(10) : "");
    if (header.size() < 10) reply = m.query.substr(0, 2) + header;
  }
  if ((flags & 64) && reply.size() >= 12) {
    unsigned int n = cookie_byte & 63;
    std::string option = (m.client + std::string(56, 'S')).substr(0, n);
    if ((cookie_byte & 64) && n) option[0] = static_cast<char>(option[0] ^ 1);
    option = std::string("\0\12", 2) + static_cast<char>(0) + static_cast<char>(n) + option;
    if (cookie_byte & 128) option.pop_back();
    reply += std::string("\0\0\x29\x04\xd0\0\0\0\0", 9) + static_cast<char>(0) +
             static_cast<char>(option.size()) + option;
    if (++reply[11] == 0) ++reply[10];
  }

  velmo::dns::Sent sent = {
      m.query.data(), m.namelen, m.edns, m.exact, m.sent_cookie ? m.client.data() : nullptr,
      m.required};
  velmo::dns::ServerCookie cookie;
  Fit got =
      velmo::dns::check_reply(sent, reply.data(), static_cast<unsigned int>(reply.size()), &cookie);
  std::string server;
  Fit want = model_fit(m, reply, &server);
  if (got != want) std::abort();
  if (got != Fit::ignore && std::string(cookie.data, cookie.length) != server) std::abort();
  return 0;
}
