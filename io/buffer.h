#ifndef VELMO_IO_BUFFER_H
#define VELMO_IO_BUFFER_H

/* The buffer stream family: the same streams as substdio with unsigned
   counts. See io/substdio.h for the record's invariants. */

#include "../base/export.h"

VELMO_BEGIN_DECLS

typedef int (*buffer_op)(int fd, char *buf, unsigned int len);

typedef struct buffer {
  char *buf;
  unsigned int pos;
  unsigned int size;
  int fd;
  buffer_op op;
} buffer;

#define BUFFER_INIT(op, fd, buf, len)                                                              \
  { (buf), 0, (len), (fd), (op) }

void buffer_init(buffer *s, buffer_op op, int fd, char *buf, unsigned int len);

int buffer_sysread(int fd, char *buf, unsigned int len);
int buffer_syswrite(int fd, char *buf, unsigned int len);

int buffer_flush(buffer *s);
int buffer_put(buffer *s, const char *buf, unsigned int len);
int buffer_putalign(buffer *s, const char *buf, unsigned int len);
int buffer_putflush(buffer *s, const char *buf, unsigned int len);
/* A string whose length does not fit in an unsigned int (4 GiB or more) is
   refused: -1 with errno = EINVAL, nothing written. An area of size 0
   makes buffer_putalign write directly, as buffer_put does. */
int buffer_puts(buffer *s, const char *str);
int buffer_putsalign(buffer *s, const char *str);
int buffer_putsflush(buffer *s, const char *str);

int buffer_feed(buffer *s);
int buffer_get(buffer *s, char *buf, unsigned int len);
int buffer_bget(buffer *s, char *buf, unsigned int len);
char *buffer_peek(buffer *s);
void buffer_seek(buffer *s, unsigned int len);
int buffer_copy(buffer *out, buffer *in);

#define BUFFER_INSIZE 8192
#define BUFFER_OUTSIZE 8192

/* Standard streams: descriptor 0 (whose reads flush buffer_1 first), 1, 2. */
extern buffer *buffer_0;
int buffer_0_read(int fd, char *buf, unsigned int len);
extern char buffer_0_space[BUFFER_INSIZE];
extern buffer *buffer_1;
extern buffer *buffer_2;

VELMO_END_DECLS

#endif
