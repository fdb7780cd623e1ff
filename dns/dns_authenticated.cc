#include "dns/dns.h"
#include "dns/trust_impl.h"

namespace {

int authenticated;  // what dns_authenticated says
bool last_reply_ad; // of the reply dns_resolve took last
bool some_reply;    // the lookup under way has used a reply
bool every_reply;   // and every reply it used carried the AD bit

} // namespace

namespace velmo::dns {

void reply_ad(bool ad) { last_reply_ad = ad; }

void lookup_begin() {
  authenticated = 0;
  some_reply = false;
  every_reply = true;
  last_reply_ad = false;
}

void reply_used() {
  some_reply = true;
  every_reply = every_reply && last_reply_ad;
}

void lookup_end() { authenticated = some_reply && every_reply; }

} // namespace velmo::dns

int dns_authenticated(void) { return authenticated; }
