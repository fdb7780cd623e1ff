#ifndef VELMO_MAIL_AUTO_SPLIT_H
#define VELMO_MAIL_AUTO_SPLIT_H

/* The number of queue subdirectories, generated at build time from the
   build configuration. */

#ifdef __cplusplus
extern "C" {
#endif

extern int auto_split;

#ifdef __cplusplus
}
#endif

#endif
