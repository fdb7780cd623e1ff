/*
 * Passes the text held by last_why out to C-style callers.
 */
#include "tls/tls.h"
#include "tls/tls_impl.h"

const char *tls_why(void) { return velmo::tls::last_why(); }
