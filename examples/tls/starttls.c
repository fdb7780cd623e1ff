/* Sends EHLO and QUIT to a mail server over TLS after STARTTLS, checking
   the server by one DANE TLSA record given in its text form, as
   "starttls HOST IP PORT '3 1 1 HEX'". An agent gets the records from the
   DNS client's TLSA lookup instead, in the same form as tlsa below. */
#include <velmo/error/error.h>
#include <velmo/io/substdio.h>
#include <velmo/mem/stralloc.h>
#include <velmo/net/socket.h>
#include <velmo/net/timeout.h>
#include <velmo/tls/tls.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fd, secure;

static int netread(int d, char *buf, int len) {
  return secure ? tls_timeoutread(30, d, buf, (unsigned int)len)
                : timeoutread(30, d, buf, (unsigned int)len);
}
static int netwrite(int d, char *buf, int len) {
  return secure ? tls_timeoutwrite(30, d, buf, (unsigned int)len)
                : timeoutwrite(30, d, buf, (unsigned int)len);
}

static char inspace[1024], outspace[512];
static substdio in, out;

static void fail(const char *what, const char *why) {
  fprintf(stderr, "starttls: %s: %s\n", what, why);
  exit(111);
}

/* The code of one reply, continuation lines included. */
static int reply(void) {
  char line[4] = {0};
  int n = 0, code;
  char c;
  for (;;) {
    if (substdio_get(&in, &c, 1) != 1) fail("reading a reply", error_str(errno));
    if (n < 4) line[n] = c;
    ++n;
    if (c != '\n') continue;
    code = atoi(line);
    if (n < 4 || line[3] != '-') return code;
    n = 0;
  }
}

static void command(const char *cmd) {
  if (substdio_puts(&out, cmd) == -1 || substdio_puts(&out, "\r\n") == -1 ||
      substdio_flush(&out) == -1)
    fail(cmd, error_str(errno));
}

/* "U S M HEX" into the record form: three bytes, a two-byte length, data. */
static int tlsa_record(stralloc *tlsa, const char *text) {
  unsigned int u, s, m, i, len;
  char head[5];
  const char *hex;
  if (sscanf(text, "%u %u %u", &u, &s, &m) != 3) return 0;
  hex = strrchr(text, ' ');
  if (!hex || strlen(hex + 1) % 2) return 0;
  hex++;
  len = (unsigned int)strlen(hex) / 2;
  head[0] = (char)u;
  head[1] = (char)s;
  head[2] = (char)m;
  head[3] = (char)(len >> 8);
  head[4] = (char)len;
  if (!stralloc_copyb(tlsa, head, 5)) return 0;
  for (i = 0; i < len; ++i) {
    unsigned int byte;
    char b;
    if (sscanf(hex + 2 * i, "%2x", &byte) != 1) return 0;
    b = (char)byte;
    if (!stralloc_append(tlsa, &b)) return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  stralloc tlsa = {0}, info = {0};
  char ip[4];
  unsigned int a, b, c, d;
  if (argc != 5 || sscanf(argv[2], "%u.%u.%u.%u", &a, &b, &c, &d) != 4 ||
      !tlsa_record(&tlsa, argv[4])) {
    fprintf(stderr, "usage: starttls HOST IP PORT 'USAGE SELECTOR TYPE HEX'\n");
    return 100;
  }
  ip[0] = (char)a, ip[1] = (char)b, ip[2] = (char)c, ip[3] = (char)d;
  fd = socket_tcp();
  if (fd == -1 || timeoutconn(fd, ip, (uint16)atoi(argv[3]), 30) == -1)
    fail("connecting", error_str(errno));
  substdio_fdbuf(&in, netread, fd, inspace, sizeof inspace);
  substdio_fdbuf(&out, netwrite, fd, outspace, sizeof outspace);

  if (reply() != 220) fail("greeting", "not 220");
  command("EHLO example.invalid");
  if (reply() != 250) fail("EHLO", "refused");
  command("STARTTLS");
  if (reply() != 220) fail("STARTTLS", "refused");
  /* Nothing may follow the reply in clear: it would pass for TLS data. */
  if (tls_substdio_clean(&in) == -1) fail("STARTTLS", tls_why());
  if (tls_client_start(30, fd, argv[1], TLS_VERIFY_DANE, &tlsa) == -1) fail("TLS", tls_why());
  secure = 1;
  if (tls_info(fd, &info) != 1) fail("TLS", "out of memory");
  printf("%.*s\n", (int)info.length, info.data);

  command("EHLO example.invalid");
  if (reply() != 250) fail("EHLO", "refused inside TLS");
  command("QUIT");
  reply();
  tls_end(30, fd);
  return 0;
}
