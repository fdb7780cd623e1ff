#ifndef VELMO_TESTS_SUPPORT_FAKEOP_H
#define VELMO_TESTS_SUPPORT_FAKEOP_H

// Stream operations for tests. The descriptor a stream hands its operation
// selects a Script, which records every call and answers as told: move at
// most `most` bytes, fail with -1 and an errno for the next calls, or serve
// input from `input`.

#include <cerrno>
#include <string>
#include <vector>

namespace velmo::test {

struct Call {
  std::string bytes; // for writes: the bytes handed over
  long count;        // the count argument
};

struct Script {
  std::vector<Call> calls;
  std::string written;                // everything accepted so far
  std::string input;                  // what reads return, in order
  std::size_t most = ~std::size_t{0}; // largest count moved per call
  std::vector<int> failures;          // errno values for the next calls, in order
  // Reads deliver the input in pieces of these sizes (0 = end of input once).
  std::vector<std::size_t> pieces;

  static Script &at(int fd); // the script for a descriptor number (0..63)
  static void reset_all();
};

int fake_write(int fd, char *buf, int len);
int fake_write_u(int fd, char *buf, unsigned int len);
int fake_read(int fd, char *buf, int len);
int fake_read_u(int fd, char *buf, unsigned int len);

} // namespace velmo::test

#endif
