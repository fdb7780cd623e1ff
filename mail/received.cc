/*
 * Writes one trace field in pieces through velmo_put and velmo_puts, so a failure stays in the
 * handle and no step checks for it. Names and addresses pass through safeput; protocol, fixed text
 * and date are written directly.
 */
#include "mail/received.h"

#include "time/date822fmt.h"
#include "time/datetime.h"
#include "time/now.h"

namespace {

constexpr bool safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '/' || c == '@' || c == '%' || c == '+' || c == '=' || c == ':';
}

char buf[DATE822FMT];

} // namespace

void safeput(velmo_handle *qq, const char *text) {
  for (; *text; ++text) {
    // Blanks, parentheses and newlines become '?' too, so "a b" is written as "a?b".
    char c = safe(static_cast<unsigned char>(*text)) ? *text : '?';
    velmo_put(qq, &c, 1);
  }
}

void received(velmo_handle *qq, const char *protocol, const char *localname, const char *peeraddr,
              const char *peername, const char *peerinfo, const char *heloname) {
  velmo_puts(qq, "Received: from ");
  safeput(qq, peername);
  if (heloname) {
    velmo_puts(qq, " (HELO ");
    safeput(qq, heloname);
    velmo_puts(qq, ")");
  }
  velmo_puts(qq, " (");
  if (peerinfo) {
    safeput(qq, peerinfo);
    velmo_puts(qq, "@");
  }
  safeput(qq, peeraddr);
  velmo_puts(qq, ")\n  by ");
  safeput(qq, localname);
  velmo_puts(qq, " with ");
  velmo_puts(qq, protocol);
  velmo_puts(qq, "; ");
  datetime dt;
  datetime_tai(&dt, now());
  velmo_put(qq, buf, date822fmt(buf, &dt));
}
