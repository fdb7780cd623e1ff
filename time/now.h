#ifndef VELMO_TIME_NOW_H
#define VELMO_TIME_NOW_H

#ifdef __cplusplus
extern "C" {
#endif

/* The current time as a seconds count. */
long now(void);

#ifdef __cplusplus
}
#endif

#endif
