// Built with its own alloc, which fails on demand in place of the
// library's: every record is left as it was when memory runs out.

#include "error/error.h"
#include "mem/alloc.h"
#include "mem/ipalloc.h"
#include "mem/prioq.h"
#include "mem/stralloc.h"

#include "support/failing_alloc.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using FailNext = velmo::test::AllocFailure;

TEST(Exhaustion, FreshStringStaysWithoutArea) {
  velmo::test::Sa sa;
  FailNext fail;
  // Cleared first, so that a stale ENOMEM cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(stralloc_copys(&sa, "abc"), 0);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(sa.data, nullptr);
  EXPECT_EQ(sa.length, 0u);
}

TEST(Exhaustion, GrowthKeepsContentAndCapacity) {
  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_copys(&sa, "hello"), 1);
  // Copies the pointer and the sizes, not the bytes, so the content needs its own check.
  stralloc before = sa;
  struct {
    const char *what;
    int (*op)(stralloc *);
  } cases[] = {
      {"catb", [](stralloc *s) { return stralloc_catb(s, "0123456789", 10); }},
      {"cats", [](stralloc *s) { return stralloc_cats(s, "0123456789"); }},
      {"copyb", [](stralloc *s) { return stralloc_copyb(s, "0123456789", 10); }},
      {"append",
       [](stralloc *s) {
         // "hello" and its Z fill 6 bytes, so x fits over the Z, the length becomes 6 and only y
         // needs growth; the pair then yields 0.
         return static_cast<int>(stralloc_append(s, "x") && stralloc_append(s, "y"));
       }},
      {"ready", [](stralloc *s) { return stralloc_ready(s, 1000); }},
  };
  for (const auto &c : cases) {
    FailNext fail;
    errno = 0;
    EXPECT_EQ(c.op(&sa), 0) << c.what;
    EXPECT_EQ(errno, ENOMEM) << c.what;
    EXPECT_EQ(sa.data, before.data) << c.what;
    EXPECT_EQ(sa.capacity, before.capacity) << c.what;
    // Not an equality: the append case leaves 6 where the others leave 5.
    ASSERT_GE(sa.length, before.length) << c.what;
    EXPECT_EQ(std::string(sa.data, 5), "hello") << c.what;
    sa.length = before.length; // append's first byte fits without growth
  }
  EXPECT_EQ(stralloc_cats(&sa, " world"), 1) << "the string is usable afterwards";
  EXPECT_EQ(std::string(sa.data, sa.length), "hello world");
}

TEST(Exhaustion, ListsAreUnchanged) {
  velmo::test::Owned<ipalloc> list;
  ipalloc_element e = {{1, 2, 3, 4}, 1};
  {
    FailNext fail;
    EXPECT_EQ(ipalloc_append(&list, &e), 0);
    EXPECT_EQ(list.elements, nullptr);
  }
  ASSERT_EQ(ipalloc_append(&list, &e), 1);
  {
    FailNext fail;
    // The one place is taken, so this append has to grow the area.
    EXPECT_EQ(ipalloc_append(&list, &e), 0);
    EXPECT_EQ(list.length, 1u);
    EXPECT_EQ(list.capacity, 1u);
  }
  velmo::test::Owned<prioq> q;
  prioq_element p = {3, 1};
  ASSERT_EQ(prioq_insert(&q, &p), 1);
  EXPECT_EQ(velmo::test::last_alloc_request(), 16u) << "one 16-byte element";
  {
    FailNext fail;
    // Earlier than the 3 already queued, so an insertion would bring it to the front; still
    // finding 3 there shows that the heap was not reordered.
    prioq_element later = {1, 2};
    EXPECT_EQ(prioq_insert(&q, &later), 0);
    EXPECT_EQ(q.length, 1u);
    EXPECT_EQ(q.capacity, 1u);
    EXPECT_EQ(q.elements[0].when, 3);
  }
}

TEST(Exhaustion, AllocReLeavesTheOldArea) {
  char *area = alloc(4);
  std::memcpy(area, "abcd", 4);
  // Kept to show that a failed call does not change the caller's pointer, which still names the
  // area to be freed.
  char *old = area;
  {
    FailNext fail;
    EXPECT_EQ(alloc_re(&area, 4, 100), 0);
    EXPECT_EQ(area, old);
  }
  ASSERT_EQ(alloc_re(&area, 4, 100), 1);
  // Only the 4 old bytes are compared; nothing has been written to the other 96.
  EXPECT_EQ(std::string(area, 4), "abcd");
  alloc_free(area);
}

} // namespace
