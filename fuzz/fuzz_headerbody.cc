// Arbitrary input through headerbody, read through a small area in small
// pieces. What headerbody delivers must be the input itself, apart from the
// documented additions: "MBOX-Line: " before a header line that begins with
// "From ", a blank line before a body that began without one, and a newline
// after a last line that lacked it.
#include "mail/headerbody.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t *input;
size_t input_len, input_at, piece;

int read_piece(int, char *buf, int len) {
  size_t n = input_len - input_at;
  if (n > piece) n = piece;
  if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
  std::memcpy(buf, input + input_at, n);
  input_at += n;
  return static_cast<int>(n);
}

struct Event {
  char kind; // 'F' field, 'E' header end, 'B' body line
  std::string text;
};
std::vector<Event> events;

void on_field(stralloc *sa) { events.push_back({'F', std::string(sa->data, sa->length)}); }
void on_end() { events.push_back({'E', {}}); }
void on_line(stralloc *sa) { events.push_back({'B', std::string(sa->data, sa->length)}); }

void check(bool ok) {
  if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int area = 1 + data[0] % 64;
  piece = 1 + data[1] % 17;
  input = data + 2;
  input_len = size - 2;
  input_at = 0;
  events.clear();

  std::vector<char> buf(area);
  substdio ss;
  substdio_fdbuf(&ss, read_piece, 0, buf.data(), area);
  check(headerbody(&ss, on_field, on_end, on_line) == 0);

  std::string expected(reinterpret_cast<const char *>(input), input_len);
  if (!expected.empty() && expected.back() != '\n') expected += '\n';

  size_t at = 0;
  int ends = 0;
  bool first_body_line = true;
  for (const auto &e : events) {
    if (e.kind == 'E') {
      ++ends;
      continue;
    }
    check(!e.text.empty() && e.text.back() == '\n');
    std::string_view rest(expected.data() + at, expected.size() - at);
    std::string_view text = e.text;
    if (e.kind == 'F') {
      check(ends == 0);
      if (!rest.starts_with(text) && text.starts_with("MBOX-Line: From ")) text.remove_prefix(11);
    } else {
      check(ends == 1);
      check(text.find('\n') == text.size() - 1);
      bool added = first_body_line && text == "\n" && !rest.starts_with("\n");
      first_body_line = false;
      if (added) continue;
    }
    check(rest.starts_with(text));
    at += text.size();
  }
  check(ends == 1);
  check(at == expected.size());
  return 0;
}
