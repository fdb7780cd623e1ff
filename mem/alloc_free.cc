/*
 * Hands the area to std::free, which ignores a null pointer.
 */
#include "mem/alloc.h"

#include <cstdlib>

void alloc_free(char *x) { std::free(x); }
