#ifndef VELMO_MAIL_TRIGGER_H
#define VELMO_MAIL_TRIGGER_H

#include "../base/export.h"

VELMO_BEGIN_DECLS

/* Wakes the queue manager with one byte on the FIFO lock/trigger; never
   waits: nobody listening or a full pipe is not our concern. */
void triggerpull(void);

VELMO_END_DECLS

#endif
