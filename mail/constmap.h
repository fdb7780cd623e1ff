#ifndef VELMO_MAIL_CONSTMAP_H
#define VELMO_MAIL_CONSTMAP_H

/* A set of constant strings, built once from consecutive NUL-terminated
   entries (bytes after the last NUL are not an entry) and searched without
   regard to ASCII letter case: an entry Example.COM matches example.com.
   The set points into the caller's entries, which must outlive it.

   With flagcolon nonzero each entry is "key:value"; only the key (up to the
   first ':') is matched, and a hit returns the value (empty when the entry
   has no ':'). Of equal keys the first entry wins. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

struct constmap_slot;

struct constmap {
  struct constmap_slot *slot; /* 2^k slots from alloc, or null */
  unsigned int mask;          /* slot count - 1 */
  int flagcolon;
};

/* Nonzero on success; 0 with errno = error_nomem, the record unchanged. */
int constmap_init(struct constmap *cm, const char *s, unsigned int len, int flagcolon);
/* Gives the table back; the record is then an empty set. */
void constmap_free(struct constmap *cm);
/* The entry (or its value) matching the len bytes at s, or null. */
const char *constmap(const struct constmap *cm, const char *s, unsigned int len);

VELMO_END_DECLS

#endif
