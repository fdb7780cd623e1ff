/*
 * Forwards copying to the shared stream code, destination first and source second.
 */
#include "io/buffer.h"
#include "io/stream_impl.h"

int buffer_copy(buffer *out, buffer *in) { return velmo::stream::copy(out, in); }
