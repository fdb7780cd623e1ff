#ifndef VELMO_IO_STREAM_IMPL_H
#define VELMO_IO_STREAM_IMPL_H

// The one implementation behind both stream families. The families differ
// only in the type of their counts (int for substdio, unsigned int for
// buffer), which is the type of the record's pos field here.

#include "base/str_impl.h"
#include "unix/sys_impl.h"

#include <cstring>

namespace velmo::stream {

template <typename S> using Count = decltype(S::pos);

// Hands every byte to the write operation, repeating interrupted calls.
template <typename S> int allwrite(S *s, const char *buf, Count<S> len) {
  while (len) {
    int w = sys::retry([&] { return s->op(s->fd, const_cast<char *>(buf), len); });
    if (w == -1) return -1;
    buf += w;
    len -= static_cast<Count<S>>(w);
  }
  return 0;
}

// The buffered bytes are dropped before they are written, so a failed
// flush leaves an empty stream.
template <typename S> int flush(S *s) {
  Count<S> p = s->pos;
  if (!p) return 0;
  s->pos = 0;
  return allwrite(s, s->buf, p);
}

template <typename S> int put(S *s, const char *buf, Count<S> len) {
  if (len <= s->size - s->pos) {
    if (len) std::memcpy(s->buf + s->pos, buf, len);
    s->pos += len;
    return 0;
  }
  if (flush(s) == -1) return -1;
  // Bulk data goes straight from the caller's memory, in pieces of at
  // least 8192 bytes however small the area.
  Count<S> piece = s->size >= 8192 ? s->size : 8192;
  while (len > s->size) {
    if (piece > len) piece = len;
    if (allwrite(s, buf, piece) == -1) return -1;
    buf += piece;
    len -= piece;
  }
  if (len) std::memcpy(s->buf, buf, len);
  s->pos = len;
  return 0;
}

// Every byte passes through the area; each flush on the way writes it full.
// An area of no bytes has no room to pass through: the bytes go directly.
template <typename S> int bput(S *s, const char *buf, Count<S> len) {
  if (!s->size) return allwrite(s, buf, len);
  while (len > s->size - s->pos) {
    Count<S> room = s->size - s->pos;
    std::memcpy(s->buf + s->pos, buf, room);
    s->pos += room;
    buf += room;
    len -= room;
    if (flush(s) == -1) return -1;
  }
  if (len) std::memcpy(s->buf + s->pos, buf, len);
  s->pos += len;
  return 0;
}

template <typename S> int putflush(S *s, const char *buf, Count<S> len) {
  if (flush(s) == -1) return -1;
  return allwrite(s, buf, len);
}

// The string forms: a string too long for the family's count is refused,
// and nothing is written.
template <typename S> int puts(S *s, const char *str, int (*put)(S *, const char *, Count<S>)) {
  Count<S> len;
  if (!velmo::str::length(str, &len)) {
    errno = error_inval;
    return -1;
  }
  return put(s, str, len);
}

template <typename S> void init(S *s, decltype(S::op) op, int fd, char *buf, Count<S> len) {
  s->buf = buf;
  s->pos = 0;
  s->size = len;
  s->fd = fd;
  s->op = op;
}

template <typename S> int oneread(S *s, char *buf, Count<S> len) {
  return sys::retry([&] { return s->op(s->fd, buf, len); });
}

template <typename S> int getthis(S *s, char *buf, Count<S> len) {
  Count<S> r = len < s->pos ? len : s->pos;
  if (r) std::memcpy(buf, s->buf + s->size, r);
  s->pos -= r;
  s->size += r;
  return static_cast<int>(r);
}

// A failed or empty read leaves the record as it was: no unread byte is lost.
template <typename S> int feed(S *s) {
  if (s->pos) return static_cast<int>(s->pos);
  int r = oneread(s, s->buf, s->size);
  if (r <= 0) return r;
  s->pos = static_cast<Count<S>>(r);
  s->size -= static_cast<Count<S>>(r);
  // A short read is moved to the end of the area, where unread bytes live.
  if (s->size) std::memmove(s->buf + s->size, s->buf, static_cast<unsigned int>(r));
  return r;
}

template <typename S> int get(S *s, char *buf, Count<S> len, Count<S> direct) {
  if (s->pos) return getthis(s, buf, len);
  if (len >= s->size) return oneread(s, buf, direct);
  int r = feed(s);
  if (r <= 0) return r;
  return getthis(s, buf, len);
}

template <typename S> int get(S *s, char *buf, Count<S> len) { return get(s, buf, len, len); }
template <typename S> int bget(S *s, char *buf, Count<S> len) { return get(s, buf, len, s->size); }

template <typename S> char *peek(S *s) { return s->buf + s->size; }

template <typename S> void seek(S *s, Count<S> len) {
  s->size += len;
  s->pos -= len;
}

// A piece that would fill an empty output area is written straight from
// the input's area: put would only copy it there to write it on the next
// call, in the same piece.
template <typename S> int copy(S *out, S *in) {
  for (;;) {
    int n = feed(in);
    if (n < 0) return -2;
    if (n == 0) return 0;
    Count<S> k = static_cast<Count<S>>(n);
    if (out->pos == 0 && k >= out->size && out->size) {
      if (allwrite(out, peek(in), k) == -1) return -3;
    } else if (put(out, peek(in), k) == -1)
      return -3;
    seek(in, k);
  }
}

} // namespace velmo::stream

#endif
