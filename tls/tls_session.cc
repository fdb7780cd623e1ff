/*
 * Keeps the process's TLS sessions and runs OpenSSL over their descriptors through a BIO of its
 * own. open builds a session, attach enters it in the table once the handshake is through, find
 * and usable look it up, and close undoes it all. During an OpenSSL call the BIO callbacks mark a
 * would-block result as retryable; settle then sorts the outcome into wait, end or failure, and
 * Deadline polls for the time left. Table, reason text, contexts and BIO method are static state
 * shared by all sessions, kept without locks.
 */
#include "tls/tls_impl.h"

#include "base/fmt.h"
#include "error/error.h"
#include "mem/alloc.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace velmo::tls {

namespace {

// Sessions by descriptor: table[fd], for fd below length.
Session **table;
// Counts slots, not sessions: a slot is null while its descriptor has none.
unsigned int length;

char reason[512];

// The monotonic clock keeps a deadline right when the system time is set.
long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The connection's bytes go through the descriptor itself. Writes on a
// socket say MSG_NOSIGNAL; on anything else SIGPIPE is held back for the
// write, and one it raised is taken away before the caller's mask returns.
int blocked_write(int fd, const char *buf, int len) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // A SIGPIPE pending before the write is not ours to consume, so it is noted first and left in
  // place.
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe, &old);
  int r = static_cast<int>(write(fd, buf, static_cast<size_t>(len)));
  // Saved because the signal calls below may change errno.
  int e = errno;
  if (r == -1 && e == EPIPE && !was_pending) {
    timespec zero{};
    sigtimedwait(&pipe, nullptr, &zero);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return r;
}

// The descriptor number is stored in the data pointer itself, so there is nothing to free.
int fd_of(BIO *b) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b))); }

bool again(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

int bio_write(BIO *b, const char *buf, int len) {
  BIO_clear_retry_flags(b);
  int fd = fd_of(b);
  int r = static_cast<int>(send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL));
  // On a non-socket send fails before any byte goes out, so the second write repeats nothing.
  if (r == -1 && errno == ENOTSOCK) r = blocked_write(fd, buf, len);
  // Without the retry flag SSL_get_error would report a failed system call instead of a wish to
  // write, and settle would mark the session broken.
  if (r == -1 && again(errno)) BIO_set_retry_write(b);
  return r;
}

// The end of input is remembered, so that OpenSSL can tell a connection
// cut short from a failing read.
int bio_read(BIO *b, char *buf, int len) {
  BIO_clear_retry_flags(b);
  int r = static_cast<int>(read(fd_of(b), buf, static_cast<size_t>(len)));
  if (r == -1 && again(errno)) BIO_set_retry_read(b);
  if (r == 0) BIO_set_flags(b, BIO_FLAGS_IN_EOF);
  return r;
}

int bio_puts(BIO *b, const char *s) {
  int n = 0;
  while (s[n]) ++n;
  return bio_write(b, s, n);
}

long bio_ctrl(BIO *b, int cmd, long, void *) {
  switch (cmd) {
  // OpenSSL flushes its BIO during the handshake and takes 0 for failure, though nothing is
  // buffered here.
  case BIO_CTRL_FLUSH:
  case BIO_CTRL_DUP:
    return 1;
  case BIO_C_GET_FD:
    return fd_of(b);
  case BIO_CTRL_EOF:
    return BIO_test_flags(b, BIO_FLAGS_IN_EOF) != 0;
  default:
    return 0;
  }
}

int bio_create(BIO *b) {
  // OpenSSL refuses to read or write through a BIO that is not marked initialised.
  BIO_set_init(b, 1);
  return 1;
}

// The descriptor belongs to the caller: freeing the BIO leaves it open.
int bio_destroy(BIO *) { return 1; }

BIO_METHOD *bio_method() {
  static BIO_METHOD *method;
  if (method) return method;
  BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmo descriptor");
  if (!m) return nullptr;
  BIO_meth_set_write(m, bio_write);
  BIO_meth_set_read(m, bio_read);
  BIO_meth_set_puts(m, bio_puts);
  BIO_meth_set_ctrl(m, bio_ctrl);
  BIO_meth_set_create(m, bio_create);
  BIO_meth_set_destroy(m, bio_destroy);
  method = m;
  return m;
}

SSL_CTX *context(const SSL_METHOD *method, bool client) {
  SSL_CTX *ctx = SSL_CTX_new(method);
  if (!ctx) {
    why_queue("cannot make a TLS context", "out of memory");
    // Must follow why_queue, which sets errno to error_proto.
    errno = error_nomem;
    return nullptr;
  }
  // A write may return after part of the bytes went out, as write(2) may,
  // and a write repeated after a wait may come from another address.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // client_context passes its checking flag here, so a client context that checks nothing skips
  // this step just as the server's does.
  if (client) {
    if (SSL_CTX_set_default_verify_paths(ctx) != 1 || SSL_CTX_dane_enable(ctx) <= 0) {
      why_queue("cannot set up the trust store", "out of memory");
      SSL_CTX_free(ctx);
      errno = error_nomem;
      return nullptr;
    }
  }
  return ctx;
}

} // namespace

// Joins the parts, passing over null ones; text beyond 511 bytes is cut off.
void why(const char *a, const char *b, const char *c, const char *d) {
  unsigned int n = 0, room = sizeof reason - 1;
  const char *parts[] = {a, b, c, d};
  for (const char *s : parts) {
    if (!s) continue;
    while (*s && n < room) reason[n++] = *s++;
  }
  reason[n] = 0;
}

void why_queue(const char *what, const char *fallback) {
  unsigned long e = ERR_peek_error();
  const char *text = e ? ERR_reason_error_string(e) : nullptr;
  why(what, ": ", text ? text : fallback);
  ERR_clear_error();
  errno = error_proto;
}

const char *last_why() { return reason; }

Session *find(int fd) {
  if (fd < 0 || static_cast<unsigned int>(fd) >= length) return nullptr;
  return table[fd];
}

// Runs only after a finished handshake, so find does not see a session still being set up.
int attach(int fd, Session *s) {
  unsigned int want = static_cast<unsigned int>(fd) + 1;
  // The table's size in bytes must fit the allocator's count.
  if (want > (1u << 28)) {
    errno = error_nomem;
    return 0;
  }
  if (want > length) {
    // Grows by half to spare later copies: descriptor 5 gives 64 slots, descriptor 100 gives 101 +
    // 50 = 151. Beyond 2^26 slots only what is needed is taken.
    unsigned int grown = want < 64 ? 64 : want + want / 2;
    if (grown > (1u << 26)) grown = want;
    unsigned int elem = sizeof(Session *);
    char *area = reinterpret_cast<char *>(table);
    if (!alloc_re(&area, length * elem, grown * elem)) return 0;
    table = reinterpret_cast<Session **>(area);
    // find takes any non-null slot for a session.
    for (unsigned int i = length; i < grown; ++i) table[i] = nullptr;
    length = grown;
  }
  table[fd] = s;
  return 1;
}

Session *usable(int fd, const char *what) {
  Session *s = find(fd);
  if (!s) {
    why("the descriptor has no TLS session");
    errno = error_inval;
  } else if (s->broken) {
    why(what, " failed: the connection failed earlier");
    errno = error_proto;
    s = nullptr;
  }
  return s;
}

Session *open(int fd, SSL_CTX *ctx) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) {
    why("the descriptor cannot be used");
    return nullptr;
  }
  BIO_METHOD *method = bio_method();
  Session *s = reinterpret_cast<Session *>(alloc(sizeof(Session)));
  if (!s) {
    why("out of memory");
    return nullptr;
  }
  s->flags = flags;
  s->broken = false;
  ERR_clear_error();
  // A missing BIO method skips SSL_new, so all three failures meet in the one branch below.
  s->ssl = method ? SSL_new(ctx) : nullptr;
  BIO *bio = s->ssl ? BIO_new(method) : nullptr;
  if (!bio) {
    why_queue("cannot make a TLS session", "out of memory");
    if (s->ssl) SSL_free(s->ssl);
    alloc_free(reinterpret_cast<char *>(s));
    errno = error_nomem;
    return nullptr;
  }
  BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
  // The SSL object now owns the BIO, and SSL_free releases both.
  SSL_set_bio(s->ssl, bio, bio);
  // Changed last, so the failures above have no mode to restore.
  if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
    int e = errno;
    why("the descriptor cannot be made non-blocking");
    SSL_free(s->ssl);
    alloc_free(reinterpret_cast<char *>(s));
    errno = e;
    return nullptr;
  }
  return s;
}

void close(int fd, Session *s) {
  int e = errno;
  // A session whose handshake failed was never entered, so the slot is cleared only when it holds
  // s.
  if (find(fd) == s) table[fd] = nullptr;
  SSL_free(s->ssl);
  if (!(s->flags & O_NONBLOCK)) fcntl(fd, F_SETFL, s->flags);
  alloc_free(reinterpret_cast<char *>(s));
  errno = e;
}

SSL_CTX *client_context(bool checking) {
  static SSL_CTX *ctx[2];
  // Index 0 is the context without checks, 1 the one with them; after a failure the slot stays
  // null and the next call tries again.
  if (!ctx[checking]) ctx[checking] = context(TLS_client_method(), checking);
  return ctx[checking];
}

SSL_CTX *server_context() {
  static SSL_CTX *ctx;
  if (!ctx) ctx = context(TLS_server_method(), false);
  return ctx;
}

// Zero or negative seconds put the deadline at now: wait then polls once without sleeping. The
// long long factor keeps large time-outs from overflowing int.
Deadline::Deadline(int seconds) : end_ms_(now_ms() + (seconds > 0 ? seconds : 0) * 1000LL) {}

int Deadline::wait(int fd, short events) const {
  long long left = end_ms_ - now_ms();
  if (left < 0) left = 0;
  pollfd p{fd, events, 0};
  int r = poll(&p, 1, static_cast<int>(left > 2000000000 ? 2000000000 : left));
  if (r == -1) return -1;
  if (r == 0) {
    errno = error_timeout;
    return -1;
  }
  // A hang-up or socket error also ends poll early; the repeated OpenSSL call finds out which it
  // was.
  return 0;
}

int settle(Session &s, int r, int sys_errno, const char *what) {
  switch (SSL_get_error(s.ssl, r)) {
  case SSL_ERROR_WANT_READ:
  case SSL_ERROR_WANT_WRITE:
    return 1;
  case SSL_ERROR_ZERO_RETURN:
    // The session is not marked broken, so tls_end can still answer with its own close_notify.
    return 0;
  case SSL_ERROR_SYSCALL:
    s.broken = true;
    // drive zeroed errno before the call, so 0 here means no system call failed and the input
    // simply ended.
    if (sys_errno && !again(sys_errno)) {
      why(what, " failed: ", error_str(sys_errno));
      ERR_clear_error();
      errno = sys_errno;
      return -1;
    }
    why(what, " failed: the peer closed the connection without close_notify");
    ERR_clear_error();
    errno = error_proto;
    return -1;
  default:
    break;
  }
  s.broken = true;
  unsigned long e = ERR_peek_error();
  // Memory that ran out here is this process's trouble, not the peer's.
  if (ERR_GET_REASON(e) == ERR_R_MALLOC_FAILURE ||
      ERR_GET_REASON(ERR_peek_last_error()) == ERR_R_MALLOC_FAILURE) {
    why(what, " failed: out of memory");
    ERR_clear_error();
    errno = error_nomem;
    return -1;
  }
  if (ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
    // The queue says only that verification failed; the verify result tells why, such as an
    // expired certificate.
    long v = SSL_get_verify_result(s.ssl);
    why(what, " failed: certificate verification failed: ", X509_verify_cert_error_string(v));
    ERR_clear_error();
    errno = error_proto;
    return -1;
  }
  // Depending on its version, OpenSSL reports a cut connection here or as SSL_ERROR_SYSCALL; both
  // give the same reason and errno.
  if (ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    why(what, " failed: the peer closed the connection without close_notify");
    ERR_clear_error();
    errno = error_proto;
    return -1;
  }
  char head[64];
  // what may take 56 bytes at most: " failed" and the NUL need the other eight.
  unsigned int n = fmt_str(head, what);
  n += fmt_str(head + n, " failed");
  head[n] = 0;
  why_queue(head, "protocol error");
  return -1;
}

} // namespace velmo::tls
