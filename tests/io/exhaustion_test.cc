// Built with its own alloc, which fails on demand, in place of the library's:
// line and file reading report exhausted memory and lose nothing.

#include "error/error.h"
#include "io/getln.h"
#include "io/readclose.h"
#include "mem/alloc.h"
#include "support/failing_alloc.h"
#include "support/fakeop.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using velmo::test::Sa;
using velmo::test::Script;

TEST(IoExhaustion, GetlnKeepsTheUnreadBytesInTheStream) {
  std::string line = std::string(200, 'w') + "\n";
  Script::reset_all();
  Script::at(3).input = line;
  char area[4];
  substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, 3, area, 4);
  Sa sa;
  ASSERT_EQ(stralloc_ready(&sa, 100), 1); // room for part of the line before it fails
  int match = 5;
  std::string before;
  {
    velmo::test::AllocFailure f;
    errno = 0;
    EXPECT_EQ(getln(&ss, &sa, &match, '\n'), -1);
    EXPECT_EQ(errno, error_nomem);
    EXPECT_EQ(match, 5);
    before.assign(sa.data, sa.length);
    EXPECT_GT(before.size(), 0u) << "what was moved before the failure stays";
    EXPECT_EQ(ss.pos, 4) << "the piece that found no room is still unread";
  }
  EXPECT_EQ(getln(&ss, &sa, &match, '\n'), 0);
  EXPECT_EQ(before + std::string(sa.data, sa.length), line) << "nothing lost";
}

TEST(IoExhaustion, ReadcloseClosesTheDescriptor) {
  for (auto op : {readclose, readclose_append, slurpclose}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    close(p[1]);
    Sa sa;
    velmo::test::AllocFailure f;
    errno = 0;
    EXPECT_EQ(op(p[0], &sa, 16), -1);
    EXPECT_EQ(errno, error_nomem);
    EXPECT_EQ(fcntl(p[0], F_GETFD), -1) << "closed";
  }
}

} // namespace
