/*
 * Defines alloc on top of malloc with failures on demand: AllocFailure sets two shared counters,
 * alloc uses up skip before failures, and the destructor clears both.
 */
#include "support/failing_alloc.h"

#include "error/error.h"
#include "mem/alloc.h"

#include <cstdlib>

namespace {
unsigned int skip = 0;
unsigned int failures = 0;
unsigned int last_request = 0;
} // namespace

extern "C" char *alloc(unsigned int n) {
  last_request = n;
  if (failures) {
    if (skip) {
      --skip;
    } else {
      --failures;
      errno = error_nomem;
      return nullptr;
    }
  }
  // malloc(0) may return null, which would look like exhaustion.
  void *x = std::malloc(n ? n : 1);
  if (!x) errno = error_nomem;
  return static_cast<char *>(x);
}

namespace velmo::test {

AllocFailure::AllocFailure(unsigned int s, unsigned int count) {
  skip = s;
  failures = count;
}

AllocFailure::~AllocFailure() { skip = failures = 0; }

unsigned int last_alloc_request() { return last_request; }

} // namespace velmo::test
