#include "dns/dns.h"
#include "dns/trust_impl.h"

namespace {

int authenticated;  // what dns_authenticated says
bool last_reply_ad; // of the reply dns_resolve took last

} // namespace

namespace velmo::dns {

void reply_ad(bool ad) { last_reply_ad = ad; }

void lookup_begin() { authenticated = 0; }

void lookup_end() { authenticated = last_reply_ad; }

} // namespace velmo::dns

int dns_authenticated(void) { return authenticated; }
