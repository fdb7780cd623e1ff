#ifndef VELMO_MAIL_RECEIVED_H
#define VELMO_MAIL_RECEIVED_H

/* The "Received:" trace header field of a message accepted from another
   host. Everything the remote side chose goes through safeput, so it can
   add neither lines nor fields to the header. Write failures are left for
   the injection's velmo_flush to report. */

#include "../base/export.h"
#include "velmo.h"

VELMO_BEGIN_DECLS

/* Writes text, every byte outside letters, digits and ".-/@%+=:" replaced
   by "?". */
void safeput(velmo_handle *qq, const char *text);

/* peerinfo and heloname may be null; protocol is written as given. The
   field ends with the current date in local time and a newline. */
void received(velmo_handle *qq, const char *protocol, const char *localname, const char *peeraddr,
              const char *peername, const char *peerinfo, const char *heloname);

VELMO_END_DECLS

#endif
