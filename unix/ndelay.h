#ifndef VELMO_UNIX_NDELAY_H
#define VELMO_UNIX_NDELAY_H

#ifdef __cplusplus
extern "C" {
#endif

int ndelay_on(int fd);
int ndelay_off(int fd);

#ifdef __cplusplus
}
#endif

#endif
