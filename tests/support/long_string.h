#ifndef VELMO_TESTS_SUPPORT_LONG_STRING_H
#define VELMO_TESTS_SUPPORT_LONG_STRING_H

// A NUL-terminated string of gigabytes that costs a few megabytes: one
// small piece of memory full of 'x' is mapped again and again, side by side,
// and the last piece ends in the NUL. Reading it is real; writing faults.

#include <cstdint>

namespace velmo::test {

class LongString {
public:
  explicit LongString(std::uint64_t length); // length bytes before the NUL
  ~LongString();
  LongString(const LongString &) = delete;
  LongString &operator=(const LongString &) = delete;
  // Null when the address space or the mappings were not to be had.
  const char *c_str() const { return text_; }

private:
  char *region_ = nullptr;
  std::uint64_t size_ = 0;
  const char *text_ = nullptr;
};

} // namespace velmo::test

#endif
