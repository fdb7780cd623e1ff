/*
 * Fills the bytes from last to first, taking the label's low byte each time.
 */
#include "time/tai.h"

void tai_pack(char *out, const struct tai *t) {
  unsigned long long x = t->label;
  for (int i = TAI_PACK - 1; i >= 0; --i, x >>= 8) out[i] = static_cast<char>(x & 255);
}
