#ifndef VELMO_MAIL_GFROM_H
#define VELMO_MAIL_GFROM_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the len bytes at s begin, after any number of '>', with "From ";
   such a line would be taken for a message separator in a mailbox. */
int gfrom(const char *s, int len);

#ifdef __cplusplus
}
#endif

#endif
