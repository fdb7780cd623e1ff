/*
 * Switches non-blocking mode, which duplicates of a descriptor share.
 */
#ifndef VELMO_UNIX_NDELAY_H
#define VELMO_UNIX_NDELAY_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

int ndelay_on(int fd);
int ndelay_off(int fd);

VELMO_END_DECLS

#endif
