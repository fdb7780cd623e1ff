/*
 * Checks which lookup results make dnsdoe end the process, and with which status and message. Each
 * result runs in a forked child, since an exit would end the test program too.
 */
#include "io/subfd.h"
#include "mail/dnsdoe.h"

#include "support/child.h"

#include <gtest/gtest.h>

namespace {

using velmo::test::ChildResult;
using velmo::test::in_child;

TEST(Dnsdoe, EndsTheProcessOnLookupFailures) {
  struct Case {
    int r;
    int status;
    std::string err;
  } cases[] = {
      {-1, 111, "soft error\n"},
      {-2, 100, "hard error\n"},
      {-3, 111, "out of memory\n"},
      {0, 7, ""},
      {1, 7, ""},
      {5, 7, ""},
      {-4, 7, ""},
  };
  for (const auto &c : cases) {
    ChildResult res = in_child([&] {
      substdio_puts(subfdout, "pending"); // left in its area: the exit flushes nothing else
      dnsdoe(c.r);
      // Status 7 shows that dnsdoe returned.
      return 7;
    });
    EXPECT_EQ(res.status, c.status) << c.r;
    EXPECT_EQ(res.err, c.err) << c.r;
    EXPECT_EQ(res.out, "") << c.r;
  }
}

} // namespace
