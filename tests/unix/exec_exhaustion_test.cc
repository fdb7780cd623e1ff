// Built with its own alloc, which fails on demand, in place of the library's:
// a start that finds no memory starts nothing and keeps the recorded changes.

#include "support/child.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "support/failing_alloc.h"
#include "unix/pathexec.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

extern "C" char **environ;

namespace {

TEST(PathexecExhaustion, NothingStartsAndChangesStay) {
  auto r = velmo::test::in_child([] {
    static char path[] = "PATH=/usr/bin:/bin";
    static char *env[] = {path, nullptr};
    environ = env;
    dup2(velmo::test::child_fd(), 1);
    CHILD_EXPECT(pathexec_env("A", "1") == 1);
    char *argv[] = {const_cast<char *>("env"), nullptr};
    {
      velmo::test::AllocFailure failure;
      CHILD_EXPECT(pathexec_env("B", "2") == 0);
      errno = 0;
      pathexec(argv);
      CHILD_EXPECT(errno == error_nomem);
    }
    pathexec(argv);
  });
  EXPECT_EQ(r.report, "PATH=/usr/bin:/bin\nA=1\n");
}

} // namespace
