#ifndef VELMO_TESTS_SUPPORT_FAILING_ALLOC_H
#define VELMO_TESTS_SUPPORT_FAILING_ALLOC_H

// For test programs that put their own alloc in place of the library's, to
// show what every caller does when memory runs out: add
// tests/support/failing_alloc.cc to the program's sources. Its alloc takes
// memory from malloc until an AllocFailure says otherwise.

#include <climits>

namespace velmo::test {

// While it lives: after `skip` more successful calls, the next `count`
// calls of alloc fail with errno error_nomem; later calls succeed again.
class AllocFailure {
public:
  explicit AllocFailure(unsigned int skip = 0, unsigned int count = UINT_MAX);
  ~AllocFailure();
  AllocFailure(const AllocFailure &) = delete;
  AllocFailure &operator=(const AllocFailure &) = delete;
};

// The byte count of the latest call of alloc.
unsigned int last_alloc_request();

} // namespace velmo::test

#endif
