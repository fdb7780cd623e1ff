/*
 * Widens u and leaves the work, null s included, to fmt_ulong.
 */
#include "base/fmt.h"

unsigned int fmt_uint(char *s, unsigned int u) { return fmt_ulong(s, u); }
