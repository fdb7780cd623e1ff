#ifndef VELMO_MAIL_DNSDOE_H
#define VELMO_MAIL_DNSDOE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Ends the process for a failed DNS lookup: -1 "soft error" (111), -2 "hard
   error" (100), -3 "out of memory" (111), on standard error; returns for
   any other result. */
void dnsdoe(int r);

#ifdef __cplusplus
}
#endif

#endif
