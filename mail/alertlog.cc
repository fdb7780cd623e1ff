/*
 * Sends alert text to descriptor 0 at once and ignores write results. The alerts that sleep slow
 * down a caller that keeps retrying.
 */
#include "mail/alertlog.h"
#include "io/substdio.h"

#include <unistd.h>

namespace {

// One byte of area: every piece leaves at once.
char errbuf[1];
substdio sserr = SUBSTDIO_FDBUF(substdio_syswrite, 0, errbuf, 1);
// Shared by all logsafe calls, so these must not overlap.
stralloc foo;

} // namespace

void log1(const char *s1) { substdio_putsflush(&sserr, s1); }

// Each piece is a write of its own, so another writer's output can land between them.
void velmo_log2(const char *s1, const char *s2) {
  substdio_putsflush(&sserr, s1);
  substdio_putsflush(&sserr, s2);
}

void log3(const char *s1, const char *s2, const char *s3) {
  substdio_putsflush(&sserr, s1);
  substdio_putsflush(&sserr, s2);
  substdio_putsflush(&sserr, s3);
}

void logsa(const stralloc *sa) {
  substdio_putflush(&sserr, sa->data, static_cast<int>(sa->length));
}

void nomem(void) {
  log1("alert: out of memory, sleeping...\n");
  sleep(10);
}

void pausedir(const char *name) {
  log3("alert: unable to opendir ", name, ", sleeping...\n");
  sleep(10);
}

namespace {

char safe(unsigned char c) {
  // Newline is tested first because it also falls in the range below: "a b%\n" becomes "a_b_/".
  if (c == '\n') return '/';
  if (c <= 32 || c >= 127 || c == '%') return '_';
  return static_cast<char>(c);
}

} // namespace

// Works on a copy, leaving s as it is; without memory it waits in nomem and tries again rather
// than drop the text.
void logsafe(const char *s) {
  while (!stralloc_copys(&foo, s)) nomem();
  for (unsigned int i = 0; i < foo.length; ++i)
    foo.data[i] = safe(static_cast<unsigned char>(foo.data[i]));
  logsa(&foo);
}
