/*
 * Checks the library's error numbers, message texts and temporary-or-permanent verdicts against
 * the running system. Expected numbers come from strerror's wording or from system calls made to
 * fail on purpose, so a wrong constant cannot confirm itself. The wordings are glibc's
 * untranslated ones, so the tables depend on that C library and on the locale. Only the last test
 * names the system's E constants directly.
 */
#include "error/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The number the C library describes with this text, or -1: the tests take
// each number from the system's own wording, not from the constants the
// library's sources use.
int number_of(const std::string &text) {
  // The lowest match wins if two numbers share a wording. Zero is skipped because it stands for
  // success, not an error.
  for (int e = 1; e < 4096; ++e)
    if (text == std::strerror(e)) return e;
  return -1;
}

TEST(ErrorValues, HoldTheSystemNumbers) {
  struct {
    const char *name;
    int value;
    const char *wording; // strerror's
  } rows[] = {
      {"intr", error_intr, "Interrupted system call"},
      {"nomem", error_nomem, "Cannot allocate memory"},
      {"noent", error_noent, "No such file or directory"},
      {"txtbsy", error_txtbsy, "Text file busy"},
      {"io", error_io, "Input/output error"},
      {"exist", error_exist, "File exists"},
      {"timeout", error_timeout, "Connection timed out"},
      {"inprogress", error_inprogress, "Operation now in progress"},
      {"wouldblock", error_wouldblock, "Resource temporarily unavailable"},
      {"again", error_again, "Resource temporarily unavailable"},
      {"pipe", error_pipe, "Broken pipe"},
      {"perm", error_perm, "Operation not permitted"},
      {"acces", error_acces, "Permission denied"},
      {"proto", error_proto, "Protocol error"},
      {"isdir", error_isdir, "Is a directory"},
      {"fbig", error_fbig, "File too large"},
      {"badf", error_badf, "Bad file descriptor"},
      {"inval", error_inval, "Invalid argument"},
  };
  for (const auto &r : rows) {
    // Without this stop, a wording the C library does not use would give -1 and the next check
    // would blame the constant.
    ASSERT_NE(number_of(r.wording), -1) << r.wording;
    EXPECT_EQ(r.value, number_of(r.wording)) << r.name;
  }
}

// What the kernel reports for a few plain mistakes is what the names say.
TEST(ErrorValues, AreWhatTheKernelReports) {
  errno = 0;
  EXPECT_EQ(open("/nonexistent/velmo", O_RDONLY), -1);
  EXPECT_EQ(errno, error_noent);
  EXPECT_EQ(mkdir("/", 0700), -1);
  EXPECT_EQ(errno, error_exist);
  char c;
  // The descriptor must be valid, or the read below would report a bad descriptor instead of a
  // directory.
  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_NE(dir, -1);
  EXPECT_EQ(read(dir, &c, 1), -1);
  EXPECT_EQ(errno, error_isdir);
  EXPECT_EQ(lseek(dir, 0, 12345), -1); // no such whence
  EXPECT_EQ(errno, error_inval);
  close(dir);
  EXPECT_EQ(read(-1, &c, 1), -1);
  EXPECT_EQ(errno, error_badf);
  int p[2];
  // Non-blocking is essential: the pipe is empty while its write end is still open, so an ordinary
  // read would wait forever.
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  EXPECT_EQ(read(p[0], &c, 1), -1);
  EXPECT_EQ(errno, error_again);
  close(p[0]);
  // Has to come before the write. With no reader left, the default action of SIGPIPE would kill
  // the test process before the error could be seen.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, error_pipe);
  signal(SIGPIPE, SIG_DFL);
  close(p[1]);
}

// The library's texts differ from the system's in places: "Operation not permitted" becomes
// "permission denied", while "Permission denied" becomes "access denied". The two rows are not
// swapped.
TEST(ErrorStr, Texts) {
  struct {
    const char *wording; // strerror's, naming the number
    const char *text;
  } rows[] = {
      {"Interrupted system call", "interrupted system call"},
      {"No such file or directory", "file does not exist"},
      {"Resource temporarily unavailable", "temporary failure"},
      {"Operation not supported", "operation not supported"},
      {"Resource deadlock avoided", "operation would cause deadlock"},
      {"Operation not permitted", "permission denied"},
      {"Permission denied", "access denied"},
      {"Protocol error", "protocol error"},
      {"Is a directory", "is a directory"},
      {"Connection refused", "connection refused"},
      {"Connection timed out", "timed out"},
      {"No space left on device", "out of disk space"},
      {"Remote address changed", "remote address changed"},
      {"Stale file handle", "stale NFS file handle"},
      {"Cannot allocate memory", "out of memory"},
      {"File too large", "file too big"},
      {"Bad file descriptor", "file descriptor not open"},
      {"Invalid argument", "invalid argument"},
  };
  for (const auto &r : rows) {
    int e = number_of(r.wording);
    ASSERT_NE(e, -1) << r.wording;
    EXPECT_STREQ(error_str(e), r.text) << r.wording;
  }
  // Zero has its own text, while negative numbers and those beyond the known errors share one
  // fallback.
  EXPECT_STREQ(error_str(0), "no error");
  EXPECT_STREQ(error_str(-1), "unknown error");
  EXPECT_STREQ(error_str(1000), "unknown error");
  // Every number in the system's range has some text, and no text is empty.
  for (int e = -5; e < 200; ++e) EXPECT_GT(std::string(error_str(e)).size(), 0u);
}

TEST(ErrorTemp, TemporaryOrPermanent) {
  // Zero, meaning no error, counts as not temporary.
  for (int e : {ENOENT, EACCES, EPERM, EPROTO, 0, EINVAL, EEXIST}) EXPECT_EQ(error_temp(e), 0) << e;
  for (int e : {ECONNREFUSED, ENOSPC, ETIMEDOUT, EINTR, ENOMEM, EAGAIN, EIO, ETXTBSY, EDQUOT,
                ENOLCK, EHOSTUNREACH, EBUSY, EMFILE})
    EXPECT_EQ(error_temp(e), 1) << e;
}

} // namespace
