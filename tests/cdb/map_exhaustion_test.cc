// Built with its own alloc, which fails on demand, in place of the
// library's: a database read from a pipe into memory reports exhaustion at
// every allocation on its way and leaves the caller's record alone.

#include "cdb/cdbmap.h"
#include "error/error.h"
#include "support/failing_alloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(CdbMapExhaustion, ReadingIntoMemoryFailsAtEachAllocation) {
  std::signal(SIGPIPE, SIG_IGN); // a writer whose reader gave up sees EPIPE
  std::string bytes(100000, 'x');
  bool done = false;
  for (unsigned int skip = 0; skip < 100 && !done; ++skip) {
    SCOPED_TRACE(skip);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer([&] {
      (void)!write(p[1], bytes.data(), bytes.size());
      close(p[1]);
    });
    cdbmap m = {"untouched", 9, 0};
    int r;
    {
      velmo::test::AllocFailure f(skip, 1);
      errno = 0;
      r = cdbmap_init(&m, p[0]);
    }
    if (r == -1) {
      EXPECT_EQ(errno, error_nomem);
      EXPECT_STREQ(m.map, "untouched");
      EXPECT_EQ(m.size, 9u);
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(std::string(m.map, m.size), bytes);
      cdbmap_free(&m);
      EXPECT_GT(skip, 0u) << "reading needs memory";
      done = true;
    }
    close(p[0]);
    writer.join();
  }
  EXPECT_TRUE(done) << "an allocation that never stops failing";
}

} // namespace
