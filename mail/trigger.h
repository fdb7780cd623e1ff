#ifndef VELMO_MAIL_TRIGGER_H
#define VELMO_MAIL_TRIGGER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Wakes the queue manager with one byte on the FIFO lock/trigger; never
   waits: nobody listening or a full pipe is not our concern. */
void triggerpull(void);

#ifdef __cplusplus
}
#endif

#endif
