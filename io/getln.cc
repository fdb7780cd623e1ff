#include "io/getln.h"
#include "io/stream_impl.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace st = velmo::stream;

namespace {

#if defined(__x86_64__)

// Copies 32 bytes at a time from `from` to `to` until a block holds sep,
// never reading or writing past `room` bytes. The line's length with its
// separator, or 0 when it does not end inside the whole blocks of room.
// Bytes after the separator land in `to` too, inside the room.
__attribute__((target("avx2"))) unsigned int copy_line(char *to, const char *from,
                                                       unsigned int room, char sep) {
  const __m256i s = _mm256_set1_epi8(sep);
  for (unsigned int i = 0; i + 32 <= room; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i), v);
    if (unsigned int m = static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, s))))
      return i + static_cast<unsigned int>(__builtin_ctz(m)) + 1;
  }
  return 0;
}

#endif

} // namespace

int getln(substdio *ss, stralloc *sa, int *match, int sep) {
  // Most lines lie whole among the buffered bytes and fit the string's
  // area: they are searched for and copied in one pass, with the result
  // getln2 and stralloc_catb would give.
#if defined(__x86_64__)
  if (ss->pos >= 32 && sa->data && sa->capacity > 32 && __builtin_cpu_supports("avx2")) {
    unsigned int room = static_cast<unsigned int>(ss->pos);
    if (room > sa->capacity - 1) room = sa->capacity - 1; // the Z needs a byte
    if (unsigned int len = copy_line(sa->data, st::peek(ss), room, static_cast<char>(sep))) {
      sa->length = len;
      sa->data[len] = 'Z';
      st::seek(ss, static_cast<int>(len));
      *match = 1;
      return 0;
    }
  }
#endif
  char *piece;
  unsigned int len;
  if (getln2(ss, sa, &piece, &len, sep) == -1) return -1;
  if (len == 0) {
    *match = 0;
    return 0;
  }
  // getln2 has just moved past the piece, which still lies in the area:
  // when it finds no room in the string it goes back to the stream.
  if (!stralloc_catb(sa, piece, len)) {
    st::seek(ss, -static_cast<int>(len));
    return -1;
  }
  *match = 1;
  return 0;
}
