#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using velmo::test::read_file;
using velmo::test::Result;
using velmo::test::RunOptions;
using velmo::test::TempDir;
using velmo::test::write_file;

// Names in command-line order: argument 2 + 4*i holds the first offset of
// names[i]. The last two are groups.
const std::vector<std::string> names = {"alias",  "velmod", "velmol", "root",  "velmop",
                                        "velmoq", "velmor", "velmos", "velmo", "nofiles"};

const char *all_groups = "velmo:x:2001:\nnofiles:x:2002:\n";
const char *all_accounts = "alias:x:7790:2002::/var/velmo/alias:/bin/false\n"
                           "velmod:x:7791:2002::/var/velmo:/bin/false\n"
                           "velmol:x:7792:2002::/var/velmo:/bin/false\n"
                           "root:x:0:0::/root:/bin/sh\n"
                           "velmop:x:7793:2002::/var/velmo:/bin/false\n"
                           "velmoq:x:7794:2001::/var/velmo:/bin/false\n"
                           "velmor:x:7795:2001::/var/velmo:/bin/false\n"
                           "velmos:x:67305985:2001::/var/velmo:/bin/false\n";

// Scripts that create the entry by appending a line (which may use $n, the
// file's line count) to one of the wrapper's files, log their arguments,
// and exit with the given status. nss_wrapper rereads a file only when its
// time changes in whole seconds, so each append gives the file a time of
// its own, far in the past.
std::string creator(const char *file_var, const char *line, int status) {
  std::string file = std::string("\"$") + file_var + "\"";
  return "#!/bin/sh\necho \"$0 $*\" >> log\nn=$(wc -l < " + file + ")\necho \"" + line + "\" >> " +
         file + "\ntouch -d @$((1000000000 + n)) " + file + "\nexit " + std::to_string(status) +
         "\n";
}
const std::string add_group = creator("NSS_WRAPPER_GROUP", "$1:x:$((3000 + n)):", 0);
const std::string add_account =
    creator("NSS_WRAPPER_PASSWD", "$1:x:$((8000 + n)):0::$3:/bin/false", 0);

class Ownpatch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(access(NSS_WRAPPER_LIB, R_OK), 0)
        << "nss_wrapper is missing: install the Debian package libnss-wrapper "
           "(apt-get install libnss-wrapper, or make deps)";
    accounts(all_accounts);
    groups(all_groups);
    write_file(dir / "target", std::string(64, '\0'));
    install("add-group", add_group);
    install("add-account", add_account);
    for (unsigned int i = 0; i < 40; ++i) offsets.push_back(std::to_string(i));
  }

  void accounts(const std::string &s) { write_file(dir / "passwd", s); }
  void groups(const std::string &s) { write_file(dir / "group", s); }
  void install(const std::string &name, const std::string &script, mode_t mode = 0755) {
    write_file(dir / name, script);
    chmod((dir / name).c_str(), mode);
  }

  Result run(const std::string &target = "target") {
    // nss_wrapper rereads a file only when its time changes in whole
    // seconds; put ours in the past so a script's append is always seen.
    for (const char *f : {"passwd", "group"}) {
      struct timeval past[2];
      gettimeofday(&past[0], nullptr);
      past[0].tv_sec -= 3600;
      past[1] = past[0];
      utimes((dir / f).c_str(), past);
    }
    std::vector<std::string> argv = {velmo::test::program("ownpatch"), target};
    argv.insert(argv.end(), offsets.begin(), offsets.end());
    RunOptions opts;
    opts.cwd = dir.path();
    opts.env = {std::string("LD_PRELOAD=") + OWNPATCH_PRELOAD,
                "NSS_WRAPPER_PASSWD=" + dir / "passwd", "NSS_WRAPPER_GROUP=" + dir / "group",
                // The scripts' shell carries the sanitizer runtime too; its
                // leaks are not ours.
                "ASAN_OPTIONS=detect_leaks=0"};
    return velmo::test::run(argv, opts);
  }

  // The ID of a name as the wrapper's files now hold it.
  unsigned long id_of(const std::string &name) {
    bool group = name == "velmo" || name == "nofiles";
    std::istringstream in(read_file(dir / (group ? "group" : "passwd")));
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, name.size() + 1, name + ":")) continue;
      auto a = line.find(':', name.size() + 1);
      return std::stoul(line.substr(a + 1, line.find(':', a + 1) - a - 1));
    }
    ADD_FAILURE() << "no entry for " << name;
    return 0;
  }

  // The target as it should be with the default offsets: the ten IDs in
  // command-line order, four bytes each, least significant first.
  std::string expected_ids() {
    std::string out;
    for (const auto &n : names)
      for (int i = 0; i < 4; ++i) out += static_cast<char>((id_of(n) >> (8 * i)) & 255);
    return out + std::string(24, '\0');
  }

  std::string log() { return access((dir / "log").c_str(), F_OK) ? "" : read_file(dir / "log"); }

  TempDir dir;
  std::vector<std::string> offsets;
};

TEST_F(Ownpatch, TooFewArgumentsExit100WithoutOpening) {
  offsets.pop_back();
  Result r = run("missing");
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(access((dir / "missing").c_str(), F_OK), 0);
}

TEST_F(Ownpatch, MissingTargetIsNotCreated) {
  Result r = run("missing");
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: unable to open missing: file does not exist\n");
  EXPECT_NE(access((dir / "missing").c_str(), F_OK), 0);
}

TEST_F(Ownpatch, EverythingPresentStartsNothing) {
  offsets.push_back("63"); // further arguments are ignored
  Result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(read_file(dir / "target"), expected_ids());
  EXPECT_EQ(id_of("velmos"), 0x04030201u) << "an ID that fills all four bytes";
}

TEST_F(Ownpatch, MissingEntriesAreCreated) {
  groups("velmo:x:2001:\n");
  accounts("root:x:0:0::/root:/bin/sh\n"
           "velmod:x:7791:2002::/var/velmo:/bin/false\n"
           "velmol:x:7792:2002::/var/velmo:/bin/false\n"
           "velmop:x:7793:2002::/var/velmo:/bin/false\n"
           "velmos:x:7796:2001::/var/velmo:/bin/false\n");
  Result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(log(), "add-group nofiles\n"
                   "add-account alias nofiles /var/velmo/alias\n"
                   "add-account velmoq velmo /var/velmo\n"
                   "add-account velmor velmo /var/velmo\n");
  EXPECT_EQ(read_file(dir / "target"), expected_ids());
}

TEST_F(Ownpatch, MissingRootIsFatalWithoutCreating) {
  accounts("velmod:x:7791:2002::/var/velmo:/bin/false\n");
  Result r = run();
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: unable to find uid for root\n");
  EXPECT_EQ(log(), "");
}

TEST_F(Ownpatch, FailingCreators) {
  struct Case {
    const char *name;
    std::string script;
    mode_t mode;
    std::string err; // empty: the run succeeds
  } cases[] = {
      {"creates but exits 1", creator("NSS_WRAPPER_GROUP", "$1:x:2999:", 1), 0755, ""},
      {"exits 0 without creating", "#!/bin/sh\nexit 0\n", 0755,
       "ownpatch: fatal: unable to find gid for nofiles\n"},
      {"not executable", add_group, 0644,
       "ownpatch: warning: unable to run add-group: access denied\n"
       "ownpatch: fatal: unable to find gid for nofiles\n"},
      {"missing", "", 0,
       "ownpatch: warning: unable to run add-group: file does not exist\n"
       "ownpatch: fatal: unable to find gid for nofiles\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    groups("velmo:x:2001:\n");
    unlink((dir / "add-group").c_str());
    if (c.mode) install("add-group", c.script, c.mode);
    Result r = run();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 111);
  }
}

TEST_F(Ownpatch, FailingAccountCreator) {
  accounts("root:x:0:0::/root:/bin/sh\n");
  install("add-account", "#!/bin/sh\necho \"$0 $*\" >> log\nexit 3\n");
  Result r = run();
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: unable to find uid for velmod\n");
  EXPECT_EQ(log(), "add-account velmod nofiles /var/velmo\n");
}

TEST_F(Ownpatch, KnownIdAtGivenOffsets) {
  // velmol is argument 10..13 (the third name); give it uid 1000.
  std::string pw = all_accounts;
  pw.replace(pw.find("velmol:x:7792"), 13, "velmol:x:1000");
  accounts(pw);
  for (int i = 0; i < 40; ++i) offsets[i] = "skip";
  offsets[8] = "10", offsets[9] = "11", offsets[10] = "12", offsets[11] = "13";
  write_file(dir / "target", std::string(16, '\x55'));
  Result r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "target"),
            std::string(10, '\x55') + std::string("\xe8\x03\x00\x00", 4) + std::string(2, '\x55'));
}

TEST_F(Ownpatch, OddOffsets) {
  for (int i = 0; i < 40; ++i) offsets[i] = "x";
  // velmos (uid 0x04030201): two skipped bytes, byte 2 at offset 0 (the
  // empty argument), byte 3 beyond the end.
  offsets[28] = "x", offsets[29] = "12a", offsets[30] = "", offsets[31] = "100";
  write_file(dir / "target", "abcd");
  Result r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want = "\x03"
                     "bcd" +
                     std::string(96, '\0') + "\x04";
  EXPECT_EQ(read_file(dir / "target"), want);
  EXPECT_EQ(read_file(dir / "target").size(), 101u) << "the file grows to the far offset";
}

// Offsets too large to be a file position fail before the file is opened,
// wherever they stand among the arguments; taken modulo 2^64 they would
// patch bytes near the start of the file.
TEST_F(Ownpatch, OffsetsTooLargeFailAndLeaveTheFile) {
  struct {
    int index;
    const char *offset;
  } cases[] = {
      {28, "18446744073709551621"},     // 2^64 + 5
      {0, "18446744073709551616"},      // 2^64: wraps to 0
      {39, "9223372036854775808"},      // one past the largest file position
      {12, "000099999999999999999999"}, // far too large, leading zeros or not
  };
  for (const auto &c : cases) {
    std::vector<std::string> saved = offsets;
    offsets[c.index] = c.offset;
    write_file(dir / "target", std::string(64, '\x55'));
    Result r = run();
    offsets = saved;
    EXPECT_EQ(r.status, 111) << c.offset;
    EXPECT_EQ(r.err, std::string("ownpatch: fatal: offset too large for a file position: ") +
                         c.offset + "\n");
    EXPECT_EQ(read_file(dir / "target"), std::string(64, '\x55')) << c.offset;
  }
}

TEST_F(Ownpatch, SameOffsetTwiceKeepsTheLaterEntry) {
  for (int i = 0; i < 40; ++i) offsets[i] = "x";
  offsets[4] = "5";  // velmod byte 0 (processed 4th): 7791 & 255 = 0x6F
  offsets[28] = "5"; // velmos byte 0 (processed last): 0x01
  offsets[32] = "6"; // group velmo byte 0 (processed first): 2001 & 255 = 0xD1
  offsets[12] = "6"; // root byte 0 (processed 3rd): 0
  write_file(dir / "target", std::string(8, 'z'));
  Result r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "target"), std::string("zzzzz\x01\x00z", 8));
}

TEST_F(Ownpatch, SeekAndWriteFailures) {
  // A FIFO with a reader opens but cannot be positioned.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Result r = run("fifo");
  close(reader);
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: unable to seek: unseekable descriptor\n");

  r = run("/dev/full");
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: unable to write: out of disk space\n");
}

TEST_F(Ownpatch, WaitSurprise) {
  // With SIGCHLD ignored (kept across exec) children are reaped by the
  // system and the wait for add-group fails.
  groups("velmo:x:2001:\n");
  RunOptions opts;
  std::vector<std::string> argv = {velmo::test::system_program("perl"), "-e",
                                   "$SIG{CHLD} = 'IGNORE'; exec @ARGV",
                                   velmo::test::program("ownpatch"), "target"};
  argv.insert(argv.end(), offsets.begin(), offsets.end());
  opts.cwd = dir.path();
  opts.env = {std::string("LD_PRELOAD=") + OWNPATCH_PRELOAD, "NSS_WRAPPER_PASSWD=" + dir / "passwd",
              "NSS_WRAPPER_GROUP=" + dir / "group", "ASAN_OPTIONS=detect_leaks=0"};
  Result r = velmo::test::run(argv, opts);
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "ownpatch: fatal: waitpid surprise: no child processes\n");
}

} // namespace
