/*
 * Moves in to out until input ends; the last bytes may still wait in out for a flush.
 */
#include "io/stream_impl.h"
#include "io/substdio.h"

int substdio_copy(substdio *out, substdio *in) { return velmo::stream::copy(out, in); }
