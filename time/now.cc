/*
 * Reads the system clock through the C library, in whole seconds.
 */
#include "time/now.h"

#include <ctime>

long now(void) { return static_cast<long>(std::time(nullptr)); }
