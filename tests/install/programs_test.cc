// The constant generators and build checks, run as real processes.

#include "support/process.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using velmo::test::program;
using velmo::test::Result;
using velmo::test::run;
using velmo::test::RunOptions;

namespace {

// Each generator takes a name and a value. Octal 755 is 7*64 + 5*8 + 5 = 493. Scanning stops at
// the first character that is no digit, so "17x" gives 1*8 + 7 = 15, and "8", which is no octal
// digit, gives 0. The name is copied unchecked, further arguments are ignored, and a missing value
// ends with status 100. The BIG row is 2^64 - 1, printed without wrapping.
TEST(ConstantGenerators, PrintOneDefinitionLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"octconst", "X", "755"}, 0, "int X = 493;\n"},
      {{"octconst", "X", "8"}, 0, "int X = 0;\n"},
      {{"octconst", "X", "17x"}, 0, "int X = 15;\n"},
      {{"decconst", "X", "007"}, 0, "int X = 7;\n"},
      {{"decconst", "X", "abc"}, 0, "int X = 0;\n"},
      {{"decconst", "A B", "1", "ignored"}, 0, "int A B = 1;\n"},
      {{"decconst", "BIG", "18446744073709551615"}, 0, "int BIG = 18446744073709551615;\n"},
      {{"decconst", "X"}, 100, ""},
      {{"decconst"}, 100, ""},
      {{"octconst", "X"}, 100, ""},
      {{"uidconst", "X", "root"}, 0, "int X = 0;\n"},
      {{"gidconst", "G", "root"}, 0, "int G = 0;\n"},
      {{"uidconst", "X"}, 100, ""},
      {{"gidconst"}, 100, ""},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = c.args;
    // Only the copy gets the full path; c.args[0] keeps the short name for the failure messages.
    argv[0] = program(argv[0]);
    Result r = run(argv);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

// A failed lookup ends with 111, unlike the 100 for missing arguments, and leaves standard output
// empty, so no half definition is produced.
TEST(ConstantGenerators, UnknownNamesAreReportedOnStandardError) {
  Result u = run({program("uidconst"), "X", "nosuchuser"});
  EXPECT_EQ(u.status, 111);
  EXPECT_EQ(u.out, "");
  EXPECT_EQ(u.err, "fatal: unable to find user nosuchuser\n");
  Result g = run({program("gidconst"), "X", "nosuchgroup"});
  EXPECT_EQ(g.status, 111);
  EXPECT_EQ(g.out, "");
  EXPECT_EQ(g.err, "fatal: unable to find group nosuchgroup\n");
}

// Output can fail in two ways: descriptor 1 is not open at all, or it is open but each write fails
// for lack of space, as on /dev/full. A generator that ignored either would report success for an
// empty source file.
TEST(ConstantGenerators, UnwritableOutputIsATemporaryFailure) {
  struct {
    const char *prog, *value;
  } cases[] = {{"uidconst", "root"}, {"gidconst", "root"}, {"octconst", "7"}, {"decconst", "7"}};
  for (const auto [prog, value] : cases) {
    RunOptions closed;
    closed.close_stdout = true;
    EXPECT_EQ(run({program(prog), "X", value}, closed).status, 111) << prog << " closed";
    RunOptions full;
    full.stdout_path = "/dev/full";
    EXPECT_EQ(run({program(prog), "X", value}, full).status, 111) << prog << " /dev/full";
  }
}

// Both edges are tried from each side: 1 and 255 pass, 0 and 256 fail. The program gets no
// arguments, so each limit has a program of its own.
TEST(Spawncheck, AcceptsOneTo255) {
  struct Case {
    const char *build;
    int status;
    std::string err;
  } cases[] = {
      {"spawn/spawncheck_limit_1", 0, ""},
      {"spawn/spawncheck_limit_255", 0, ""},
      {"spawncheck", 0, ""}, // conf-spawn's own limit
      {"spawn/spawncheck_limit_0", 1, "Oops. You have set conf-spawn lower than 1.\n"},
      {"spawn/spawncheck_limit_minus5", 1, "Oops. You have set conf-spawn lower than 1.\n"},
      {"spawn/spawncheck_limit_256", 1, "Oops. You have set conf-spawn higher than 255.\n"},
  };
  for (const auto &c : cases) {
    Result r = run({program(c.build)});
    EXPECT_EQ(r.status, c.status) << c.build;
    EXPECT_EQ(r.err, c.err) << c.build;
    EXPECT_EQ(r.out, "") << c.build;
  }
}

// The build makes auto_split from conf-split with this generator and stops
// when it fails; decconst alone would make 0 of "abc" (a library whose
// fmtqfn divides by zero) and wrap what does not fit.
TEST(SplitGenerator, StopsTheBuildUnlessConfSplitIsInRange) {
  // The refused rows include 4294967297, which is 2^32 + 1 and would wrap to 1 in 32 bits, and
  // 2147483648, one more than a 32-bit int holds. In the accepted " 007 " row the blanks, the
  // carriage return, the leading zeros and the second line all drop out, leaving 7.
  struct Case {
    const char *conf;
    std::string out; // empty: refused
  } cases[] = {
      {"0\n", ""},
      {"abc\n", ""},
      {"-5\n", ""},
      {"4294967297\n", ""},
      {"2147483648\n", ""},
      {"\n", ""},
      {"1.5\n", ""},
      {"23\n", "#include \"mail/auto_split.h\"\nint auto_split = 23;\n"},
      {" 007 \r\nignored\n", "#include \"mail/auto_split.h\"\nint auto_split = 7;\n"},
      {"2147483647\n", "#include \"mail/auto_split.h\"\nint auto_split = 2147483647;\n"},
  };
  for (const auto &c : cases) {
    // A new directory for each case, so that output of an accepted value cannot be mistaken for
    // output of a refused one.
    velmo::test::TempDir dir;
    velmo::test::write_file(dir / "conf-split", c.conf);
    Result r = run({"/bin/sh", std::string(VELMO_SOURCE_DIR) + "/cmake/gen-decconst.sh",
                    program("decconst"), "auto_split", dir / "conf-split", "mail/auto_split.h",
                    dir / "auto_split.cc", VELMO_SPLIT_MAX});
    if (c.out.empty()) {
      EXPECT_EQ(r.status, 1) << c.conf;
      // The message is joined from adjacent literals, so VELMO_SPLIT_MAX must be defined as a
      // quoted string, not as a bare number.
      EXPECT_NE(r.err.find("conf-split: must hold a whole number from 1 to " VELMO_SPLIT_MAX),
                std::string::npos)
          << c.conf << r.err;
      EXPECT_NE(access((dir / "auto_split.cc").c_str(), F_OK), 0) << c.conf << ": nothing written";
    } else {
      EXPECT_EQ(r.status, 0) << c.conf << r.err;
      EXPECT_EQ(velmo::test::read_file(dir / "auto_split.cc"), c.out);
    }
  }
}

// The build tree may sit below a directory that other accounts cannot
// enter (a home directory, a mktemp -d folder), so the program run as
// another account is a copy in a fresh directory under /tmp open to all.
class ReachableCopy {
public:
  // Failure is signalled by an empty path(), not by an exception, so callers must check it before
  // use. mkdtemp makes the directory with mode 0700, hence the chmod that lets other accounts
  // enter.
  explicit ReachableCopy(const std::string &name) {
    char dir[] = "/tmp/velmo-reachable.XXXXXX";
    if (!mkdtemp(dir) || chmod(dir, 0755) == -1) return;
    dir_ = dir;
    path_ = dir_ + "/" + name;
    Result r = run({"/bin/cp", program(name), path_});
    if (r.status != 0 || chmod(path_.c_str(), 0755) == -1) path_.clear();
  }
  // The file goes first, because rmdir removes only an empty directory.
  ~ReachableCopy() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  // A second object with the same paths would delete the directory while the first still uses it.
  ReachableCopy(const ReachableCopy &) = delete;
  ReachableCopy &operator=(const ReachableCopy &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string dir_, path_;
};

// Runs groupscheck from a child that first arranges its groups and user.
int groupscheck_as(const std::string &path, bool keep_groups, bool unprivileged) {
  pid_t pid = fork();
  // The child leaves through _exit so that it does not run the test program's exit handlers or
  // flush its buffers again. Statuses 90 to 92 mark failed preparation, apart from the 0 and 1
  // expected of groupscheck.
  if (pid == 0) {
    gid_t some[2] = {1, 2};
    // With keep_groups the list becomes exactly groups 1 and 2, whatever was inherited; otherwise
    // it is emptied. This must precede setuid, which gives up the right to change groups.
    if (keep_groups ? setgroups(2, some) : setgroups(0, nullptr)) _exit(90);
    // The group changes before the user for the same reason: after setuid the process could no
    // longer call setgid freely.
    if (unprivileged && (setgid(65534) || setuid(65534))) _exit(91);
    execl(path.c_str(), "groupscheck", static_cast<char *>(nullptr));
    _exit(92);
  }
  int status;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Groupscheck, ReportsWhetherGroupsCanBeSet) {
  if (geteuid() != 0)
    GTEST_SKIP() << "skipped: only root can arrange the supplementary groups this check needs";
  ReachableCopy copy("groupscheck");
  ASSERT_FALSE(copy.path().empty()) << "cannot copy groupscheck to a directory under /tmp";
  EXPECT_EQ(groupscheck_as(copy.path(), true, false), 0) << "has groups: nothing to probe";
  EXPECT_EQ(groupscheck_as(copy.path(), false, false), 0)
      << "no groups, privileged: setgroups works";
  EXPECT_EQ(groupscheck_as(copy.path(), true, true), 0) << "has groups, unprivileged";
  // The one combination that answers 1: the list is empty and the process lacks the privilege to
  // set it.
  EXPECT_EQ(groupscheck_as(copy.path(), false, true), 1) << "no groups, unprivileged: refused";
}

} // namespace
