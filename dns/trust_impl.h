#ifndef VELMO_DNS_TRUST_IMPL_H
#define VELMO_DNS_TRUST_IMPL_H

// Authenticated answers. The transport asks with the AD bit only when the
// settings trust the servers, and notes whether the reply it took carried
// the bit back. Each lookup reads one reply: the recursive server follows
// a chain of aliases itself and sends it whole, and its AD bit covers every
// link of the chain (one link that is not authenticated clears it).
//
// A lookup calls lookup_begin before anything else and lookup_end once it
// has read its reply; a lookup that fails before that, or asks nothing,
// leaves dns_authenticated at 0.

namespace velmo::dns {

// Whether "trust-ad" is an option of the resolv.conf text (a word of an
// "options" line) or a word of res_options (RES_OPTIONS, or null).
bool trust_from(const char *data, unsigned int length, const char *res_options);

// Whether the settings trust the servers, as of the reading of resolv.conf
// that gave the server list: the list's loader calls trust_settle with the
// text it read (length 0 when the file is absent), or trust_reload when its
// servers come from the environment. An /etc/resolv.conf that cannot be
// read does not stop a lookup whose servers come from the environment,
// trusts nothing but RES_OPTIONS, and is read again by the next trust_ad.
bool trust_ad();
void trust_settle(const char *conf, unsigned int length);
void trust_reload();

// Set by dns_resolve: the reply it took answered a query that carried the
// AD bit and carried the bit itself.
void reply_ad(bool ad);

void lookup_begin();
void lookup_end();

} // namespace velmo::dns

#endif
