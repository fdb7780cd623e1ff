/*
 * Fake reads and writes that move bytes between the caller's buffer and a Script. A call is
 * recorded first; then a queued errno makes it fail with nothing moved, or it moves what the
 * limits allow. Scripts are static and keep their state until reset_all.
 */
#include "support/fakeop.h"

#include <algorithm>
#include <cstring>

namespace velmo::test {

namespace {
Script scripts[64];

bool fail_now(Script &s) {
  if (s.failures.empty()) return false;
  errno = s.failures.front();
  s.failures.erase(s.failures.begin());
  return true;
}

int do_write(int fd, const char *buf, unsigned long len) {
  Script &s = Script::at(fd);
  s.calls.push_back({std::string(buf, len), static_cast<long>(len)});
  if (fail_now(s)) return -1;
  std::size_t n = std::min<std::size_t>(len, s.most);
  s.written.append(buf, n);
  return static_cast<int>(n);
}

int do_read(int fd, char *buf, unsigned long len) {
  Script &s = Script::at(fd);
  s.calls.push_back({std::string(), static_cast<long>(len)});
  if (fail_now(s)) return -1;
  std::size_t n = std::min<std::size_t>({len, s.most, s.input.size()});
  // A piece is spent even when the read takes less: a piece of 4 read with len 2 gives 2 bytes,
  // and the next read uses the next piece.
  if (!s.pieces.empty()) {
    n = std::min(n, s.pieces.front());
    s.pieces.erase(s.pieces.begin());
  }
  std::memcpy(buf, s.input.data(), n);
  s.input.erase(0, n);
  return static_cast<int>(n);
}
} // namespace

// The mask wraps the index, so descriptor 64 shares script 0.
Script &Script::at(int fd) { return scripts[fd & 63]; }

void Script::reset_all() {
  for (auto &s : scripts) s = Script();
}

int fake_write(int fd, char *buf, int len) {
  return do_write(fd, buf, static_cast<unsigned long>(len));
}
int fake_write_u(int fd, char *buf, unsigned int len) { return do_write(fd, buf, len); }
int fake_read(int fd, char *buf, int len) {
  return do_read(fd, buf, static_cast<unsigned long>(len));
}
int fake_read_u(int fd, char *buf, unsigned int len) { return do_read(fd, buf, len); }

} // namespace velmo::test
