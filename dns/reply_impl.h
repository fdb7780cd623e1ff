#ifndef VELMO_DNS_REPLY_IMPL_H
#define VELMO_DNS_REPLY_IMPL_H

// Which datagrams the query transport takes as the reply to its query.
//
// A reply must come from the server asked (the caller checks the address
// and port) and carry the query's ID and the response bit. Then either it
// repeats the question (name, type and class), or it is a bare refusal of
// EDNS0: FORMERR, NOTIMP or BADVER with no question at all, to a query that
// carried an OPT record, which servers that predate EDNS0 send.
//
// With the question in random letter case, a reply that repeats it in other
// letters is not taken: the server does not keep case, or the reply is
// forged. The caller asks the same server over TCP. A reply whose cookie
// shows it forged is ignored before its letters are looked at.
//
// With a client cookie sent, a reply's first COOKIE option (in its first
// OPT record) must be well formed, 16 to 40 bytes, and begin with that
// cookie; the rest is the server's cookie, handed back. A reply without a
// COOKIE option is taken only from a server that has not sent cookies.

namespace velmo::dns {

inline constexpr unsigned int client_cookie_length = 8;
inline constexpr unsigned int server_cookie_max = 32;

struct Sent {
  const char *query;         // the message as sent, header first
  unsigned int namelen;      // of the question's name, which follows the header
  bool edns;                 // the query carried an OPT record
  bool exact_case;           // the question's letters must come back as sent
  const char *client_cookie; // client_cookie_length bytes, or null: none sent
  bool cookie_required;      // the server has sent cookies before
};

enum class Fit {
  ignore,       // not the reply to this query
  take,         // the reply; its response code decides what it says
  case_differs, // the reply but for the letter case of the question
  edns_refused, // a bare refusal of EDNS0
};

struct ServerCookie {
  char data[server_cookie_max];
  unsigned int length; // 0: the reply carried none of ours
};

Fit check_reply(const Sent &sent, const char *reply, unsigned int length, ServerCookie *cookie);

// The response code, with the upper bits from the first OPT record among the
// additional records when there is one.
unsigned int reply_rcode(const char *reply, unsigned int length);

inline constexpr unsigned int rcode_formerr = 1, rcode_notimp = 4, rcode_badver = 16,
                              rcode_badcookie = 23;

} // namespace velmo::dns

#endif
