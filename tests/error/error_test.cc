#include "error/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorValues, HoldTheSystemNumbers) {
  struct {
    int value, system;
  } rows[] = {
      {error_intr, EINTR},
      {error_nomem, ENOMEM},
      {error_noent, ENOENT},
      {error_txtbsy, ETXTBSY},
      {error_io, EIO},
      {error_exist, EEXIST},
      {error_timeout, ETIMEDOUT},
      {error_inprogress, EINPROGRESS},
      {error_wouldblock, EWOULDBLOCK},
      {error_again, EAGAIN},
      {error_pipe, EPIPE},
      {error_perm, EPERM},
      {error_acces, EACCES},
      {error_proto, EPROTO},
      {error_isdir, EISDIR},
  };
  for (const auto &r : rows) EXPECT_EQ(r.value, r.system);
}

TEST(ErrorStr, Texts) {
  struct {
    int e;
    const char *text;
  } rows[] = {
      {0, "no error"},
      {-1, "unknown error"},
      {1000, "unknown error"},
      {EINTR, "interrupted system call"},
      {ENOENT, "file does not exist"},
      {EAGAIN, "temporary failure"},
      {EWOULDBLOCK, "temporary failure"},
      {ENOTSUP, "operation not supported"},
      {EDEADLK, "operation would cause deadlock"},
      {EPERM, "permission denied"},
      {EACCES, "access denied"},
      {EPROTO, "protocol error"},
      {EISDIR, "is a directory"},
      {ECONNREFUSED, "connection refused"},
      {ETIMEDOUT, "timed out"},
      {ENOSPC, "out of disk space"},
      {EREMCHG, "remote address changed"},
      {ESTALE, "stale NFS file handle"},
  };
  for (const auto &r : rows) EXPECT_STREQ(error_str(r.e), r.text) << r.e;
  // Every number in the system's range has some text, and no text is empty.
  for (int e = -5; e < 200; ++e) EXPECT_GT(std::string(error_str(e)).size(), 0u);
}

TEST(ErrorTemp, TemporaryOrPermanent) {
  for (int e : {ENOENT, EACCES, EPERM, EPROTO, 0, EINVAL, EEXIST}) EXPECT_EQ(error_temp(e), 0) << e;
  for (int e : {ECONNREFUSED, ENOSPC, ETIMEDOUT, EINTR, ENOMEM, EAGAIN, EIO, ETXTBSY, EDQUOT,
                ENOLCK, EHOSTUNREACH, EBUSY, EMFILE})
    EXPECT_EQ(error_temp(e), 1) << e;
}

} // namespace
