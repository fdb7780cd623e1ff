/*
 * Gives the input side of the shared stream templates plain substdio names with int counts.
 */
#include "io/stream_impl.h"
#include "io/substdio.h"

namespace st = velmo::stream;

int substdio_feed(substdio *s) { return st::feed(s); }
int substdio_get(substdio *s, char *buf, int len) { return st::get(s, buf, len); }
// With nothing buffered and len at least the area's size, this asks for one area's worth, not len.
int substdio_bget(substdio *s, char *buf, int len) { return st::bget(s, buf, len); }
char *substdio_peek(substdio *s) { return st::peek(s); }
void substdio_seek(substdio *s, int len) { st::seek(s, len); }
