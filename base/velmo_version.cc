/*
 * Returns the VELMO_VERSION this file was built with, as a C string.
 */
#include "version.h"

const char *velmo_version(void) { return VELMO_VERSION; }
