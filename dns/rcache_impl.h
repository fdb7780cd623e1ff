#ifndef VELMO_DNS_RCACHE_IMPL_H
#define VELMO_DNS_RCACHE_IMPL_H

// What the resolver settings modules keep between calls: a loaded value
// serves the loading call and 9999 more, for at most 600 seconds. A failed
// load leaves the cache stale, so the next call loads again.

#include "time/clock_impl.h"

struct dns_rcache {
  struct taia deadline;
  struct taia stamp; // the clock at the last call, start of the next deadline
  int ok;
  int uses;
};

// 1 when the cached value may serve this call (and counts the use).
inline int dns_rcache_fresh(dns_rcache *c) {
  velmo::clock::stamp(&c->stamp);
  if (taia_less(&c->deadline, &c->stamp)) c->ok = 0;
  if (c->uses && c->ok) {
    --c->uses;
    return 1;
  }
  c->ok = 0;
  return 0;
}

inline void dns_rcache_loaded(dns_rcache *c) {
  struct taia ten_minutes;
  taia_uint(&ten_minutes, 600);
  taia_add(&c->deadline, &c->stamp, &ten_minutes);
  c->ok = 1;
  c->uses = 9999;
}

// Calls load() unless the cached value may serve; 0, or -1 when load failed.
template <class Load> int dns_rcache_use(dns_rcache *c, Load &&load) {
  if (dns_rcache_fresh(c)) return 0;
  if (load() == -1) return -1;
  dns_rcache_loaded(c);
  return 0;
}

#endif
