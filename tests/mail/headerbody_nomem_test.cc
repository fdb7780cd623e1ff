// Built with its own alloc, failing on demand, in place of
// the library's: headerbody stops with -1 when its strings cannot grow.

#include "mail/headerbody.h"
#include "mem/alloc.h"

#include "source.h"
#include "support/failing_alloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using velmo::test::calls;
using Calls = std::vector<std::string>;

int split(const std::string &input) {
  auto &src = velmo::test::source(5);
  src = {};
  src.data = input;
  calls().clear();
  static char area[64];
  substdio ss;
  substdio_fdbuf(&ss, velmo::test::source_read, 5, area, sizeof area);
  return headerbody(&ss, velmo::test::on_field, velmo::test::on_header_end,
                    velmo::test::on_body_line);
}

TEST(HeaderbodyNomem, StopsWhereAStringCannotGrow) {
  {
    velmo::test::AllocFailure failure;
    errno = 0;
    EXPECT_EQ(split("A: 1\n\nbody\n"), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(calls(), Calls{});
  }

  EXPECT_EQ(split("A: 1\nB: 2\n\nbody\n"), 0); // the strings now have small areas
  velmo::test::AllocFailure failure;
  // A continuation too long for the field's area: the pending field is not
  // delivered; what came before it was.
  EXPECT_EQ(split("A: 1\nB: 2\n " + std::string(500, 'x') + "\n\nbody\n"), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(calls(), Calls{"FA: 1\n"});
}

} // namespace
