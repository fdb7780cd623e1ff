#ifndef VELMO_MAIL_HFIELD_H
#define VELMO_MAIL_HFIELD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the len bytes at s can begin a header field: a name of
   printable ASCII other than colon, then optional blanks (spaces, tabs),
   then a colon. */
int hfield_valid(const char *s, unsigned int len);

#ifdef __cplusplus
}
#endif

#endif
