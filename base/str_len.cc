#include "base/str.h"

#include <cstring>

unsigned int str_len(const char *s) { return static_cast<unsigned int>(std::strlen(s)); }
