#include "base/byte.h"
#include "base/uint16.h"
#include "dns/dns.h"
#include "dns/reply_impl.h"
#include "dns/resolvconf_impl.h"
#include "dns/trust_impl.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "net/socket.h"
#include "time/clock_impl.h"
#include "time/iopause.h"
#include "time/taia.h"
#include "unix/env.h"
#include "unix/sys_impl.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// One recursive query, asked of the resolver servers in order over UDP, in
// rounds of growing waits, within a bound on the whole. Every query goes out
// with a fresh random ID from a fresh socket whose port the kernel picks,
// and a reply counts only when it comes from the server asked, on port 53,
// with that ID, the response bit and the question repeated. A truncated
// reply is asked again over TCP of the same server. A server that fails
// (SERVFAIL, REFUSED, NOTIMP, FORMERR or any other error code) is not asked
// again in this lookup.
//
// Queries carry an OPT record offering a 1232-byte UDP payload, which no
// path on the internet fragments, so most answers need no TCP. A server that
// answers such a query with FORMERR, NOTIMP or BADVER does not speak EDNS0:
// it is asked the same question at once without the OPT record, and gets
// plain queries for the next ten minutes, after which it may have been
// upgraded. A bare header with such a code, without the question, is that
// same refusal for the query at hand; since it carries no question for the
// letter case to check, it is not remembered, lest one forged datagram turn
// off EDNS0 and cookies for ten minutes.
//
// Two more defences make a forged reply harder to fit. Each UDP question
// goes out with its letters in random case, and a reply must repeat them as
// sent; one that differs only in case makes the same question go to the same
// server over TCP at once. Each UDP query with an OPT record carries a DNS
// cookie: a client cookie of 8 random bytes for each server, renewed daily,
// and the server's cookie once it has sent one. A reply must carry the client
// cookie back; once a server has sent cookies, a reply without one is not
// taken until the client cookie is renewed, when the server's support is
// learnt again. BADCOOKIE is asked again at once with the server's new
// cookie, and after three in a row over TCP, which carries no cookie.
// VORNEXDNSOFF turns either defence off: its words "0x20" and "cookies".

namespace {

constexpr unsigned int round_seconds[] = {1, 2, 4, 8};
constexpr unsigned int total_seconds = 20;
constexpr unsigned int tcp_seconds = 10;
constexpr unsigned int plain_seconds = 600;
constexpr unsigned int edns_payload = 1232;
constexpr unsigned int opt_length = 11;
constexpr unsigned int cookie_option_max =
    4 + velmo::dns::client_cookie_length + velmo::dns::server_cookie_max;
constexpr unsigned int cookie_seconds = 86400;

enum class Outcome {
  answer,    // NOERROR or NXDOMAIN: dns_resolve_tx holds it
  failed,    // the server answered but cannot help
  silent,    // nothing valid came back in time
  refused,   // the server's host said no (port closed, unreachable): errno says how
  tcp,       // truncated, case changed, or cookies refused: ask again over TCP
  no_edns,   // the server refused the OPT record: ask again without it
  bare_no,   // the same refusal as a bare header: ask again, but remember nothing
  badcookie, // the server wants its new cookie back
  local,     // this process cannot go on (no socket, no memory): errno says why
};

char buf[65536];

// What this process keeps of a server's cookies. A place is free while
// renew is zero.
struct Cookies {
  char ip[16];
  char client[velmo::dns::client_cookie_length];
  taia renew; // a new client cookie after this
  char server[velmo::dns::server_cookie_max];
  unsigned int server_length; // 0: none from the server under this client cookie
};

struct Defences {
  bool mix_case = true;
  bool cookies = true;
};

struct Query {
  char packet[2 + 12 + 255 + 4 + opt_length + cookie_option_max]; // TCP length prefix, the message
  unsigned int length;                                            // of the message
  unsigned int namelen;
  bool edns;
  bool ad = false;  // asks whether the answer was authenticated
  const char *name; // as the caller wrote it
  char *message() { return packet + 2; }

  void build(const char *name, const char type[2], bool with_opt) {
    this->name = name;
    char *m = message();
    byte_zero(m, 12);
    m[2] = 1; // recursion desired
    if (ad) m[3] = 0x20;
    m[5] = 1; // one question
    byte_copy(m + 12, namelen, name);
    byte_copy(m + 12 + namelen, 2, type);
    byte_copy(m + 14 + namelen, 2, DNS_C_IN);
    length = 12 + namelen + 4;
    edns = with_opt;
    if (edns) {
      // Root owner, type OPT, the payload in the class field, no extended
      // code, version 0, no flags, no options.
      char *o = m + length;
      byte_zero(o, opt_length);
      o[2] = 41;
      uint16_pack_big(o + 3, edns_payload);
      length += opt_length;
      m[11] = 1; // one additional record
    }
    uint16_pack_big(packet, static_cast<uint16>(length));
  }
  void fresh_id() { uint16_pack_big(message(), static_cast<uint16>(dns_random(65536))); }

  // Each letter of the name upper or lower case at random.
  void mix_case() {
    char *n = message() + 12;
    unsigned int bits = 0, left = 0;
    for (unsigned int i = 0; i < namelen; ++i) {
      char c = name[i];
      char lower = static_cast<char>(c | 0x20);
      if (lower < 'a' || lower > 'z') {
        n[i] = c;
        continue;
      }
      if (!left) {
        bits = dns_random(65536);
        left = 16;
      }
      n[i] = (bits & 1) ? static_cast<char>(lower & ~0x20) : lower;
      bits >>= 1;
      --left;
    }
  }

  // The COOKIE option in the OPT record, or none when c is null.
  void set_cookie(const Cookies *c) {
    if (!edns) return;
    char *m = message();
    unsigned int opt = 12 + namelen + 4;
    unsigned int n = c ? velmo::dns::client_cookie_length + c->server_length : 0;
    unsigned int rdlength = c ? 4 + n : 0;
    uint16_pack_big(m + opt + 9, static_cast<uint16>(rdlength));
    if (c) {
      char *o = m + opt + opt_length;
      uint16_pack_big(o, 10);
      uint16_pack_big(o + 2, static_cast<uint16>(n));
      byte_copy(o + 4, velmo::dns::client_cookie_length, c->client);
      byte_copy(o + 4 + velmo::dns::client_cookie_length, c->server_length, c->server);
    }
    length = opt + opt_length + rdlength;
    uint16_pack_big(packet, static_cast<uint16>(length));
  }
};

// A name from the caller: every label within bounds before its length is
// taken.
bool well_formed(const char *name) {
  unsigned int pos = 0;
  while (pos < 255) {
    unsigned int c = static_cast<unsigned char>(name[pos]);
    if (c > 63) return false;
    if (!c) return true;
    pos += c + 1;
  }
  return false;
}

velmo::dns::Sent sent_as(Query &q, bool exact_case, const Cookies *c) {
  velmo::dns::Sent s;
  s.query = q.message();
  s.namelen = q.namelen;
  s.edns = q.edns;
  s.exact_case = exact_case;
  s.client_cookie = c ? c->client : nullptr;
  s.cookie_required = c && c->server_length;
  return s;
}

bool keep(const char *reply, unsigned int len) {
  char *x = alloc(len);
  if (!x) return false;
  byte_copy(x, len, reply);
  dns_transmit_free(&dns_resolve_tx);
  dns_resolve_tx.reply = x;
  dns_resolve_tx.reply_length = len;
  return true;
}

Outcome judge(const Query &q, const char *reply, unsigned int len, bool over_tcp) {
  using namespace velmo::dns;
  unsigned int rcode = reply_rcode(reply, len);
  if (q.edns && (rcode == rcode_formerr || rcode == rcode_notimp || rcode == rcode_badver))
    return Outcome::no_edns;
  if (rcode != 0 && rcode != 3) {
    keep(reply, len); // says why, should every server fail
    return Outcome::failed;
  }
  if ((reply[2] & 2) && !over_tcp) return Outcome::tcp;
  if (!keep(reply, len)) return Outcome::local;
  velmo::dns::reply_ad(q.ad && (reply[3] & 0x20));
  return Outcome::answer;
}

// Waits until fd is ready for events or the deadline passes.
bool wait(int fd, short events, const taia &deadline) {
  for (;;) {
    taia stamp;
    velmo::clock::stamp(&stamp);
    if (taia_less(&deadline, &stamp)) return false;
    iopause_fd x = {fd, events, 0};
    iopause(&x, 1, &deadline, &stamp);
    if (x.revents) return true;
  }
}

// A server's address: 16 bytes, an IPv4 server as an IPv4-mapped address,
// which is asked over an IPv4 socket.
bool is_v4(const char ip[16]) { return byte_equal(ip, 12, velmo::dns::v4mapped); }

int new_socket(const char ip[16], bool tcp) {
  if (is_v4(ip)) return tcp ? socket_tcp() : socket_udp();
  return tcp ? socket_tcp6() : socket_udp6();
}

int connect_to(int fd, const char ip[16]) {
  return is_v4(ip) ? socket_connect4(fd, ip + 12, 53) : socket_connect6(fd, ip, 53);
}

bool from_server(const sockaddr_storage &sa, socklen_t len, const char ip[16]) {
  if (is_v4(ip)) {
    const auto &in = reinterpret_cast<const sockaddr_in &>(sa);
    return len == sizeof in && in.sin_family == AF_INET &&
           byte_equal(reinterpret_cast<const char *>(&in.sin_addr), 4, ip + 12) &&
           in.sin_port == htons(53);
  }
  const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(sa);
  return len == sizeof in6 && in6.sin6_family == AF_INET6 &&
         byte_equal(reinterpret_cast<const char *>(&in6.sin6_addr), 16, ip) &&
         in6.sin6_port == htons(53);
}

// After a failed connect, send or receive: a reason the caller can name
// (a closed port, an unreachable host or network) is kept in errno.
Outcome refused_or_silent() { return error_temp(errno) ? Outcome::refused : Outcome::silent; }

void keep_cookie(Cookies *c, const velmo::dns::ServerCookie &sc) {
  if (!c || !sc.length) return;
  byte_copy(c->server, sc.length, sc.data);
  c->server_length = sc.length;
}

Outcome ask_udp_once(Query &q, const char ip[16], const taia &deadline, const Defences &d,
                     Cookies *c) {
  velmo::sys::Fd s(new_socket(ip, false));
  if (s.get() == -1) return Outcome::local;
  q.fresh_id();
  if (d.mix_case) q.mix_case();
  q.set_cookie(c);
  if (connect_to(s.get(), ip) == -1) return refused_or_silent();
  if (send(s.get(), q.message(), q.length, 0) != static_cast<ssize_t>(q.length))
    return refused_or_silent();
  while (wait(s.get(), IOPAUSE_READ, deadline)) {
    sockaddr_storage sa;
    socklen_t salen = sizeof sa;
    ssize_t r = recvfrom(s.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&sa), &salen);
    if (r == -1) {
      if (errno == error_again || errno == error_wouldblock || errno == error_intr) continue;
      return refused_or_silent();
    }
    if (!from_server(sa, salen, ip)) continue;
    unsigned int len = static_cast<unsigned int>(r);
    velmo::dns::ServerCookie sc;
    velmo::dns::Fit fit = check_reply(sent_as(q, d.mix_case, c), buf, len, &sc);
    if (fit == velmo::dns::Fit::ignore) continue;
    keep_cookie(c, sc);
    if (fit == velmo::dns::Fit::edns_refused) return Outcome::bare_no;
    if (fit == velmo::dns::Fit::case_differs) return Outcome::tcp;
    if (c && velmo::dns::reply_rcode(buf, len) == velmo::dns::rcode_badcookie)
      return Outcome::badcookie;
    return judge(q, buf, len, false);
  }
  return Outcome::silent;
}

// BADCOOKIE is not a try: the query goes again with the server's new
// cookie, and over TCP after the third in a row.
Outcome ask_udp(Query &q, const char ip[16], const taia &deadline, const Defences &d, Cookies *c) {
  for (unsigned int badcookies = 0;;) {
    Outcome o = ask_udp_once(q, ip, deadline, d, c);
    if (o != Outcome::badcookie) return o;
    if (++badcookies == 3) return Outcome::tcp;
  }
}

// Moves exactly n bytes, waiting for the descriptor within the deadline.
bool tcp_write(int fd, const char *x, unsigned int n, const taia &deadline) {
  while (n) {
    if (!wait(fd, IOPAUSE_WRITE, deadline)) return false;
    ssize_t r = send(fd, x, n, MSG_NOSIGNAL); // a closed peer must not kill the caller
    if (r == -1) {
      if (errno == error_again || errno == error_wouldblock || errno == error_intr) continue;
      return false;
    }
    x += r;
    n -= static_cast<unsigned int>(r);
  }
  return true;
}

bool tcp_read(int fd, char *x, unsigned int n, const taia &deadline) {
  while (n) {
    if (!wait(fd, IOPAUSE_READ, deadline)) return false;
    ssize_t r = read(fd, x, n);
    if (r == -1) {
      if (errno == error_again || errno == error_wouldblock || errno == error_intr) continue;
      return false;
    }
    if (r == 0) return false;
    x += r;
    n -= static_cast<unsigned int>(r);
  }
  return true;
}

Outcome ask_tcp(Query &q, const char ip[16], const taia &deadline) {
  velmo::sys::Fd s(new_socket(ip, true)); // already non-blocking
  if (s.get() == -1) return Outcome::local;
  q.fresh_id();
  q.set_cookie(nullptr);
  if (connect_to(s.get(), ip) == -1 && errno != error_inprogress && errno != error_wouldblock)
    return Outcome::failed;
  if (!wait(s.get(), IOPAUSE_WRITE, deadline) || !socket_connected(s.get())) return Outcome::failed;
  if (!tcp_write(s.get(), q.packet, q.length + 2, deadline)) return Outcome::failed;
  char prefix[2];
  if (!tcp_read(s.get(), prefix, 2, deadline)) return Outcome::failed;
  uint16 len;
  uint16_unpack_big(prefix, &len);
  if (!tcp_read(s.get(), buf, len, deadline)) return Outcome::failed;
  velmo::dns::ServerCookie sc;
  switch (check_reply(sent_as(q, false, nullptr), buf, len, &sc)) {
  case velmo::dns::Fit::take:
    return judge(q, buf, len, true);
  case velmo::dns::Fit::edns_refused:
    return Outcome::no_edns;
  default:
    return Outcome::failed;
  }
}

// Servers that get plain queries for now. One that refused EDNS0 more than
// ten minutes ago is asked with it again.
struct Plain {
  char ip[16];
  taia until;
} plain[16];

bool plain_now(const char ip[16], const taia &now) {
  for (const auto &p : plain)
    if (byte_equal(p.ip, 16, ip) && taia_less(&now, &p.until)) return true;
  return false;
}

void remember_plain(const char ip[16], const taia &now) {
  Plain *slot = &plain[0];
  for (auto &p : plain) {
    if (byte_equal(p.ip, 16, ip)) {
      slot = &p;
      break;
    }
    if (taia_less(&p.until, &slot->until)) slot = &p; // the one to end soonest
  }
  byte_copy(slot->ip, 16, ip);
  taia ten_minutes;
  taia_uint(&ten_minutes, plain_seconds);
  taia_add(&slot->until, &now, &ten_minutes);
}

Cookies cookies[16];

// The cookies of the server at ip, with a client cookie that is less than a
// day old. A new server takes a free or expired place, else the one whose
// client cookie ends soonest.
Cookies *cookies_for(const char ip[16], const taia &now) {
  Cookies *slot = &cookies[0];
  for (auto &c : cookies) {
    if (byte_equal(c.ip, 16, ip)) {
      slot = &c;
      break;
    }
    if (taia_less(&c.renew, &slot->renew)) slot = &c;
  }
  if (!byte_equal(slot->ip, 16, ip) || !taia_less(&now, &slot->renew)) {
    byte_copy(slot->ip, 16, ip);
    for (auto &b : slot->client) b = static_cast<char>(dns_random(256));
    slot->server_length = 0;
    taia day;
    taia_uint(&day, cookie_seconds);
    taia_add(&slot->renew, &now, &day);
  }
  return slot;
}

// Words of VORNEXDNSOFF, separated by blanks or commas, that turn a defence
// off for a site whose resolver mishandles it.
Defences defences() {
  Defences d;
  const char *x = env_get("VORNEXDNSOFF");
  while (x && *x) {
    unsigned int n = 0;
    while (x[n] && x[n] != ' ' && x[n] != '\t' && x[n] != ',') ++n;
    if (n == 4 && byte_equal(x, 4, "0x20")) d.mix_case = false;
    if (n == 7 && byte_equal(x, 7, "cookies")) d.cookies = false;
    x += n;
    if (*x) ++x;
  }
  return d;
}

// An empty slot, or the unspecified address of either family.
bool unused(const char ip[16]) {
  static constexpr char zero[12] = {};
  return byte_equal(ip + 12, 4, zero) && (byte_equal(ip, 12, zero) || is_v4(ip));
}

void deadline_in(taia *deadline, const taia &now, unsigned int seconds, const taia &bound) {
  taia d;
  taia_uint(&d, seconds);
  taia_add(deadline, &now, &d);
  if (taia_less(&bound, deadline)) *deadline = bound;
}

} // namespace

int dns_resolve(const char *name, const char type[2]) {
  char servers[256];
  if (velmo::dns::resolvconf_servers(servers) == -1) return -1;
  Query with_opt, without;
  with_opt.ad = without.ad = velmo::dns::trust_ad();
  if (!well_formed(name)) {
    errno = error_proto;
    return -1;
  }
  with_opt.namelen = without.namelen = dns_domain_length(name);
  with_opt.build(name, type, true);
  without.build(name, type, false);
  dns_transmit_free(&dns_resolve_tx); // left over when a caller's parse failed
  const Defences d = defences();

  taia bound, total;
  velmo::clock::stamp(&bound);
  taia_uint(&total, total_seconds);
  taia_add(&bound, &bound, &total);

  bool done[16] = {};
  bool some_failed = false; // a server failed, rather than stayed silent
  bool some_silent = false;
  int refusal = 0; // how the last server that said no said it
  for (unsigned int wait_seconds : round_seconds) {
    bool tried = false;
    for (int i = 0; i < 16; ++i) {
      const char *ip = servers + 16 * i;
      if (done[i] || unused(ip)) continue;
      taia now, deadline;
      velmo::clock::stamp(&now);
      if (!taia_less(&now, &bound)) break;
      tried = true;
      deadline_in(&deadline, now, wait_seconds, bound);
      Query *q = plain_now(ip, now) ? &without : &with_opt;
      Cookies *c = d.cookies && q->edns ? cookies_for(ip, now) : nullptr;
      Outcome o = ask_udp(*q, ip, deadline, d, c);
      if (o == Outcome::no_edns || o == Outcome::bare_no) {
        // A bare header repeats no question, so the letter case cannot vouch
        // for it: it moves this query to the plain form, but only a refusal
        // that repeats the question makes the server plain for a while.
        if (o == Outcome::no_edns) remember_plain(ip, now);
        q = &without;
        velmo::clock::stamp(&now);
        deadline_in(&deadline, now, wait_seconds, bound);
        o = ask_udp(*q, ip, deadline, d, nullptr);
      }
      if (o == Outcome::tcp) {
        velmo::clock::stamp(&now);
        deadline_in(&deadline, now, tcp_seconds, bound);
        o = ask_tcp(*q, ip, deadline);
        if (o == Outcome::no_edns) o = Outcome::failed; // it spoke EDNS0 a moment ago
      }
      switch (o) {
      case Outcome::answer:
        return 0;
      case Outcome::local:
        return -1;
      case Outcome::failed:
        done[i] = true;
        some_failed = true;
        break;
      case Outcome::refused:
        refusal = errno;
        break;
      default:
        some_silent = true;
        break;
      }
    }
    if (!tried) break;
  }
  errno = some_failed ? error_again : refusal && !some_silent ? refusal : error_timeout;
  return -1;
}
