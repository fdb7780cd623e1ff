// Applies a random sequence of string operations to a stralloc and to a
// plain model, comparing the content and the Z byte after every step.

#include "mem/alloc.h"
#include "mem/stralloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborts unless the stralloc holds the model's bytes, with its length within its capacity.
void check(const stralloc &sa, const std::string &model) {
  // A stralloc that was never allocated has null data, which stands for the empty string.
  if (model.empty() && !sa.data) return;
  if (!sa.data || sa.length != model.size() || sa.length > sa.capacity ||
      std::memcmp(sa.data, model.data(), model.size()) != 0)
    std::abort();
}

// Needs non-null data. The capacity test comes first, so the read at index length stays inside the
// allocation.
void check_z(const stralloc &sa) {
  if (sa.length >= sa.capacity || sa.data[sa.length] != 'Z') std::abort();
}

} // namespace

// Two strallocs run beside two std::string models: most operations act on sa, while other serves
// as the source for copy and cat. Each round takes an operation byte, a size byte and up to 79
// payload bytes, so bytes 23 and 85 select operation 3 with a 5-byte payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  stralloc sa = {}, other = {};
  std::string model, other_model;
  size_t i = 0;
  auto take = [&](size_t n) {
    // Near the end of the input the payload is cut short rather than read past the data.
    n = std::min(n, size - i);
    std::string s(reinterpret_cast<const char *>(data + i), n);
    i += n;
    return s;
  };
  while (i + 2 <= size) {
    unsigned op = data[i] % 10;
    size_t n = data[i + 1] % 80;
    i += 2;
    std::string bytes = take(n);
    // The operations on C strings stop at the first zero byte, so the model must use the same
    // prefix.
    std::string text = bytes.substr(0, bytes.find('\0'));
    // Cleared by the operations after which no trailing Z byte is checked on sa.
    bool z = true;
    switch (op) {
    case 0:
      if (!stralloc_copyb(&sa, bytes.data(), static_cast<unsigned>(bytes.size()))) std::abort();
      model = bytes;
      break;
    case 1:
      if (!stralloc_catb(&sa, bytes.data(), static_cast<unsigned>(bytes.size()))) std::abort();
      model += bytes;
      break;
    case 2:
      if (!stralloc_cats(&sa, text.c_str())) std::abort();
      model += text;
      break;
    case 3:
      // Append reads one byte through the pointer, so an empty payload passes "" and appends a
      // zero byte.
      if (!stralloc_append(&sa, bytes.empty() ? "" : bytes.data())) std::abort();
      model.push_back(bytes.empty() ? '\0' : bytes[0]);
      z = false;
      break;
    case 4: {
      unsigned before = sa.capacity;
      if (!stralloc_ready(&sa, static_cast<unsigned>(n * 7))) std::abort();
      // The request is a total capacity, up to 79 * 7 = 553, and a smaller request must not shrink
      // an existing allocation.
      if (sa.capacity < n * 7 || (sa.data && sa.capacity < before)) std::abort();
      z = false;
      break;
    }
    case 5:
      if (!stralloc_readyplus(&sa, static_cast<unsigned>(n * 3))) std::abort();
      // Unlike ready, the request counts from the current length: length 10 and n 4 need a
      // capacity of at least 22.
      if (sa.capacity < sa.length + n * 3) std::abort();
      z = false;
      break;
    case 6:
      if (stralloc_starts(&sa, text.c_str()) !=
          (model.compare(0, text.size(), text) == 0 && model.size() >= text.size()))
        std::abort();
      z = false;
      break;
    case 7:
      if (!stralloc_copy(&sa, &other)) std::abort();
      model = other_model;
      break;
    case 8:
      if (!stralloc_cat(&sa, &other)) std::abort();
      model += other_model;
      break;
    case 9:
      // Only other changes here, so the check of sa below also shows that sa kept its content.
      if (!stralloc_copys(&other, text.c_str())) std::abort();
      other_model = text;
      z = false;
      break;
    }
    check(sa, model);
    if (z && sa.data) check_z(sa);
  }
  if (sa.data) alloc_free(sa.data);
  if (other.data) alloc_free(other.data);
  return 0;
}
