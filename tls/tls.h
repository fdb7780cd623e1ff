#ifndef VELMO_TLS_TLS_H
#define VELMO_TLS_TLS_H

/* TLS on a connected socket under deadlines, in libvelmo-tls (on OpenSSL).

   A session belongs to its descriptor: tls_client_start or tls_server_start
   makes one, tls_end frees it, and a process may hold one on each of many
   descriptors. While a session exists the descriptor is non-blocking; it
   gets its earlier mode back when the session is freed.

   Every call takes a time-out in whole seconds, fixed when the call starts:
   the whole handshake, one read or one write must finish within it. The
   results are those of the deadline-bound read and write of net/timeout.h:
   more than 0 bytes moved, 0 a clean end (the peer's close_notify), -1 with
   errno set. errno is error_timeout when the time ran out, error_proto when
   the peer failed a check, broke the protocol or cut the connection without
   close_notify; tls_why then says what failed, in words. SIGPIPE is never
   raised. */

#include "../base/export.h"
#include "../io/buffer.h"
#include "../io/substdio.h"
#include "../mem/stralloc.h"

VELMO_BEGIN_DECLS

/* How tls_client_start checks the server. */
#define TLS_VERIFY_NONE 0 /* encrypt only (opportunistic TLS) */
#define TLS_VERIFY_CA 1   /* the system's trust store; host must match */
#define TLS_VERIFY_DANE 2 /* the TLSA records given, by the rules for SMTP */

/* The handshake as a client within t seconds, the server name (SNI) set to
   host. tlsa holds the TLSA records for TLS_VERIFY_DANE, one after another,
   each as usage, selector and matching type (one byte each), the length of
   the data (two bytes, big-endian), then the data. Only usages 2 (DANE-TA,
   which checks host and the dates) and 3 (DANE-EE, which checks neither)
   are used; with no usable record, or a null tlsa, the start fails. tlsa
   may be null in the other modes. 0 on success; a start that fails leaves
   no session. A descriptor that already has a session: -1, error_exist. */
int tls_client_start(int t, int fd, const char *host, int verify, const stralloc *tlsa);

/* The handshake as a server within t seconds. certfile holds the
   certificate in PEM, possibly followed by its issuers (all are sent);
   keyfile the private key. */
int tls_server_start(int t, int fd, const char *certfile, const char *keyfile);

/* One read or one write of up to len bytes within t seconds. A descriptor
   without a session: -1, error_inval. A length of 0 returns 0 at once. */
int tls_timeoutread(int t, int fd, char *buf, unsigned int len);
int tls_timeoutwrite(int t, int fd, const char *buf, unsigned int len);

/* Sends close_notify, waits within t seconds for the peer's and frees the
   session; the descriptor stays open. 0 when both sides closed cleanly,
   else -1 (the session is freed all the same). */
int tls_end(int t, int fd);

/* The session's protocol, cipher and its bits, as "version=TLSv1.3
   cipher=TLS_AES_256_GCM_SHA384 bits=256", or the peer certificate's
   subject (one line; empty without a certificate), into out. 1, 0 when out could not grow
   (error_nomem), -1 for a descriptor without a session (error_inval). */
int tls_info(int fd, stralloc *out);
int tls_subject(int fd, stralloc *out);

/* The reason of the last failure, in words; it stays until the next one. */
const char *tls_why(void);

/* At the STARTTLS switch, the stream that read the command or its reply
   must hold nothing more: bytes read before the handshake are plaintext
   that would pass for protected data. 0 when it is empty; -1 with
   error_proto when it is not. */
int tls_substdio_clean(substdio *s);
int tls_buffer_clean(buffer *s);

VELMO_END_DECLS

#endif
