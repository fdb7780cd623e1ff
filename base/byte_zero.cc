/*
 * Clears an area through memset; with n zero, s is not used.
 */
#include "base/byte.h"

#include <cstring>

void byte_zero(char *s, unsigned int n) {
  if (n) std::memset(s, 0, n);
}
