#ifndef VELMO_TESTS_SUPPORT_OWNED_H
#define VELMO_TESTS_SUPPORT_OWNED_H

// Records that give their area back when the test is done with them, so
// the leak checker of the sanitizer build sees only the library's own leaks.

#include "mem/alloc.h"
#include "mem/stralloc.h"

namespace velmo::test {

struct Sa : stralloc {
  Sa() : stralloc{} {}
  ~Sa() {
    if (data) alloc_free(data);
  }
  Sa(const Sa &) = delete;
  Sa &operator=(const Sa &) = delete;
};

template <typename List> struct Owned : List {
  Owned() : List{} {}
  ~Owned() {
    if (this->elements) alloc_free(reinterpret_cast<char *>(this->elements));
  }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};

} // namespace velmo::test

#endif
