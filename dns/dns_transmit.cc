/*
 * Releases a transmission's reply and clears it, so repeating the call frees nothing.
 */
#include "dns/dns.h"
#include "mem/alloc.h"

dns_transmission dns_resolve_tx;

void dns_transmit_free(dns_transmission *tx) {
  if (tx->reply) alloc_free(tx->reply);
  tx->reply = nullptr;
  tx->reply_length = 0;
}
