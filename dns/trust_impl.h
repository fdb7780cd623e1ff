#ifndef VELMO_DNS_TRUST_IMPL_H
#define VELMO_DNS_TRUST_IMPL_H

// Authenticated answers. The transport asks with the AD bit only when the
// settings trust the servers, and notes whether the reply it took carried
// the bit back; a lookup then says whether every reply it used did
// (dns_authenticated).
//
// A lookup calls lookup_begin before anything else, reply_used after it
// has read each reply, and lookup_end when it succeeds; until lookup_end
// the lookup counts as not authenticated, so every path that fails or
// uses no reply leaves 0.

namespace velmo::dns {

// Whether "trust-ad" is an option of the resolv.conf text (a word of an
// "options" line) or a word of res_options (RES_OPTIONS, or null).
bool trust_from(const char *data, unsigned int length, const char *res_options);

// 1 when the settings trust the servers, 0 when not, -1 with errno when
// /etc/resolv.conf cannot be read. Cached like the server list.
int trust_ad();

// Set by dns_resolve: the reply it took answered a query that carried the
// AD bit and carried the bit itself.
void reply_ad(bool ad);

void lookup_begin();
void reply_used();
void lookup_end();

} // namespace velmo::dns

#endif
