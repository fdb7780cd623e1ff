/*
 * Puts the label at byte 0, nanoseconds at 8, attoseconds at 12.
 */
#include "base/uint32.h"
#include "time/taia.h"

void taia_pack(char *out, const struct taia *t) {
  tai_pack(out, &t->seconds);
  uint32_pack_big(out + 8, t->nanoseconds);
  uint32_pack_big(out + 12, t->attoseconds);
}
