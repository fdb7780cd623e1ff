/*
 * Replays in-memory strings as descriptor reads and logs the parser's callbacks to one shared
 * list, in call order.
 */
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmo::test {

Source &source(int fd) {
  // The slots outlive a single test; descriptor 17 shares slot 1.
  static Source sources[16];
  return sources[fd & 15];
}

int source_read(int fd, char *buf, int len) {
  Source &s = source(fd);
  // With 2, two reads succeed and the later ones fail, since 0 stays 0.
  if (s.fail_after == 0) {
    errno = EIO;
    return -1;
  }
  if (s.fail_after > 0) --s.fail_after;
  // Once the data is used up this gives 0, the end-of-input result.
  std::size_t n = std::min({static_cast<std::size_t>(len), s.most, s.data.size() - s.at});
  std::memcpy(buf, s.data.data() + s.at, n);
  s.at += n;
  if (n == 0) ++s.ends;
  return static_cast<int>(n);
}

std::vector<std::string> &calls() {
  static std::vector<std::string> v;
  return v;
}

void on_field(stralloc *field) { calls().push_back("F" + std::string(field->data, field->length)); }
void on_header_end() { calls().push_back("E"); }
void on_body_line(stralloc *line) {
  calls().push_back("B" + std::string(line->data, line->length));
}

} // namespace velmo::test
