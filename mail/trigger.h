#ifndef VELMO_MAIL_TRIGGER_H
#define VELMO_MAIL_TRIGGER_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Wakes the queue manager with one byte on the FIFO lock/trigger; never
   waits: nobody listening or a full pipe is not our concern. Anything at
   lock/trigger other than a FIFO (a regular file, a link to one) is left
   as it is. The write never delivers SIGPIPE to the caller, whatever its
   disposition, when the reader goes away meanwhile; the signal mask is as
   it was on return. */
void triggerpull(void);

VELMO_END_DECLS

#endif
