/*
 * Builds a long read-only string by reserving its whole address range and mapping two memory files
 * over it, the all-'x' one repeatedly and the one ending in NUL last. Any failure leaves text_
 * null, while the destructor still unmaps the reserved range.
 */
#include "support/long_string.h"

#include <sys/mman.h>
#include <unistd.h>

namespace velmo::test {

namespace {

constexpr std::uint64_t piece = 2u << 20;

// A piece of memory of `piece` bytes of 'x', the last one NUL when asked.
int piece_file(bool nul_at_end) {
  int fd = memfd_create("long-string", MFD_CLOEXEC);
  if (fd == -1) return -1;
  if (ftruncate(fd, piece) == 0) {
    void *p = mmap(nullptr, piece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      auto *c = static_cast<unsigned char *>(p);
      for (std::uint64_t i = 0; i < piece; ++i) c[i] = 'x';
      if (nul_at_end) c[piece - 1] = 0;
      munmap(p, piece);
      return fd;
    }
  }
  close(fd);
  return -1;
}

} // namespace

LongString::LongString(std::uint64_t length) {
  // Rounds length + 1 up to whole pieces: 2097151 needs one, 2097152 needs two.
  std::uint64_t pieces = (length + 1 + piece - 1) / piece;
  size_ = pieces * piece;
  void *r = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (r == MAP_FAILED) return;
  region_ = static_cast<char *>(r);
  int body = piece_file(false);
  int tail = piece_file(true);
  bool ok = body != -1 && tail != -1;
  for (std::uint64_t i = 0; ok && i < pieces; ++i) {
    void *at = region_ + i * piece;
    int fd = i + 1 == pieces ? tail : body;
    ok = mmap(at, piece, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == at;
  }
  // The mappings keep the memory alive without the descriptors.
  if (body != -1) close(body);
  if (tail != -1) close(tail);
  // Counts back from the final NUL, so the string may start inside the first piece.
  if (ok) text_ = region_ + (size_ - 1 - length);
}

LongString::~LongString() {
  if (region_) munmap(region_, size_);
}

} // namespace velmo::test
