#ifndef VELMO_MAIL_VELMO_H
#define VELMO_MAIL_VELMO_H

/* The message being handed to the queue (the injection handle): a buffered
   output stream over a descriptor that remembers whether any write failed. Writers append
   without checking each call; the injecting program learns the outcome
   once, from velmo_flush, before it commits the message. */

#include "../base/export.h"
#include "../io/substdio.h"

VELMO_BEGIN_DECLS

#define VELMO_BUFSIZE 1024

typedef struct velmo_handle {
  substdio ss;
  int error; /* errno of the first failed write; 0 while none failed */
  char buf[VELMO_BUFSIZE];
} velmo_handle;

/* Starts an injection into the descriptor fd. */
void velmo_init(velmo_handle *qq, int fd);

/* Append to the message. After a failed write nothing more is written. */
void velmo_put(velmo_handle *qq, const char *buf, unsigned int len);
/* A text of 4 GiB or more is not written and counts as a failed write
   (EINVAL). */
void velmo_puts(velmo_handle *qq, const char *s);

/* Writes out what is buffered. 0 when every byte so far has been written;
   -1 with errno set to the first failure otherwise. */
int velmo_flush(velmo_handle *qq);

VELMO_END_DECLS

#endif
