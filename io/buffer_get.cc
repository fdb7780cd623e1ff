/*
 * Gives buffer its reading side by forwarding each call to the shared stream code, with arguments
 * and results passed through unchanged.
 */
#include "io/buffer.h"
#include "io/stream_impl.h"

namespace st = velmo::stream;

int buffer_feed(buffer *s) { return st::feed(s); }
int buffer_get(buffer *s, char *buf, unsigned int len) { return st::get(s, buf, len); }
int buffer_bget(buffer *s, char *buf, unsigned int len) { return st::bget(s, buf, len); }
char *buffer_peek(buffer *s) { return st::peek(s); }
void buffer_seek(buffer *s, unsigned int len) { st::seek(s, len); }
