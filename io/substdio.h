#ifndef VELMO_IO_SUBSTDIO_H
#define VELMO_IO_SUBSTDIO_H

/* Buffered streams over a caller's area and a read or write operation.

   Output: buf[0..pos) waits to be written, 0 <= pos <= size.
   Input: pos unread bytes sit at buf[size..size+pos), against the end of
   the area, so pos + size is always the area's full size.

   Operations are called as op(fd, bytes, count) and return the count moved,
   0 at end of input, or -1 with errno set. Interrupted calls are repeated;
   any other failure is returned as -1. Nothing here allocates. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef int (*substdio_op)(int fd, char *buf, int len);

typedef struct substdio {
  char *buf;
  int pos;
  int size;
  int fd;
  substdio_op op;
} substdio;

#define SUBSTDIO_FDBUF(op, fd, buf, len)                                                           \
  { (buf), 0, (len), (fd), (op) }

void substdio_fdbuf(substdio *s, substdio_op op, int fd, char *buf, int len);

/* The system's read and write in the shape of a stream operation. */
int substdio_sysread(int fd, char *buf, int len);
int substdio_syswrite(int fd, char *buf, int len);

int substdio_flush(substdio *s);
int substdio_put(substdio *s, const char *buf, int len);
int substdio_bput(substdio *s, const char *buf, int len);
int substdio_putflush(substdio *s, const char *buf, int len);
/* A string whose length does not fit in an int (2 GiB or more) is refused:
   -1 with errno = EINVAL, nothing written. An area of size 0 makes
   substdio_bput write directly, as substdio_put does. */
int substdio_puts(substdio *s, const char *str);
int substdio_bputs(substdio *s, const char *str);
int substdio_putsflush(substdio *s, const char *str);

int substdio_feed(substdio *s);
int substdio_get(substdio *s, char *buf, int len);
int substdio_bget(substdio *s, char *buf, int len);
char *substdio_peek(substdio *s);
void substdio_seek(substdio *s, int len);
/* 0 at end of input, -2 when reading failed, -3 when writing failed. */
int substdio_copy(substdio *out, substdio *in);

#define SUBSTDIO_INSIZE 8192
#define SUBSTDIO_OUTSIZE 8192

VELMO_END_DECLS

#endif
