/*
 * Shuffles a list of 4-byte addresses in place, in random order.
 */
#include "dns/dns.h"
#include "dns/shuffle_impl.h"

void dns_sortip(char *list, unsigned int length) { velmo::dns::shuffle<4>(list, length); }
