// velmo-cdb end to end: building (atomic replace, failing builds, progress
// on a terminal), get, dump, stats and check.

#include "cdb_testing.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace velmo::test::cdb {
namespace {

const std::string tool = program("velmo-cdb");

Result cdb(const std::vector<std::string> &args, const std::string &input = "") {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions opts;
  opts.input = input;
  return run(argv, opts);
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes all of data into a descriptor set non-blocking, giving up after
// ten seconds.
bool write_all(int fd, const std::string &data) {
  std::size_t done = 0;
  for (double end = now() + 10; done < data.size() && now() < end;) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) != 1) continue;
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return done == data.size();
}

// Whatever the child writes on the terminal until it has gone (at most
// ten seconds); then its status.
int collect(pid_t child, int master, std::string *err) {
  for (int rounds = 0; rounds < 100; ++rounds) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char b[256];
    ssize_t n = read(master, b, sizeof b);
    if (n <= 0) break; // the child has gone
    err->append(b, static_cast<std::size_t>(n));
  }
  int status;
  waitpid(child, &status, 0);
  close(master);
  return status;
}

TEST(CdbTool, MakeBuildsWhatTheWriterWould) {
  TempDir dir;
  write_file(dir / "in", "one\t1\ntwo\t2\none\tagain\n\tempty key\nlast\tno newline");
  Result r = cdb({"make", dir / "db", dir / "in"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / "db"), model({{"one", "1"},
                                          {"two", "2"},
                                          {"one", "again"},
                                          {"", "empty key"},
                                          {"last", "no newline"}}));
  r = cdb({"make", dir / "db2"}, "k\tdata\twith tab\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "db2"), model({{"k", "data\twith tab"}}));
  // "-" is standard input, not a file of that name.
  r = cdb({"make", dir / "db3", "-"}, "k\tv\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "db3"), model({{"k", "v"}}));
  EXPECT_EQ((std::vector<std::string>{"db", "db2", "db3", "in"}), entries(dir.path()));
}

TEST(CdbTool, KeysOnlyAndLowerCase) {
  TempDir dir;
  Result r = cdb({"make", "-k", "-l", dir / "hosts"}, "Example.COM\nmail.example.org\nA\tB\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "hosts"),
            model({{"example.com", ""}, {"mail.example.org", ""}, {"a\tb", ""}}));
  r = cdb({"make", "-l", dir / "db"}, "MiXed\tDaTa\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "db"), model({{"mixed", "DaTa"}}));
}

// -c reads FILE as the agent reads a control file: CR and blanks around an
// entry dropped, comment and empty lines skipped, each entry a key.
TEST(CdbTool, ControlFileEntriesAsKeys) {
  TempDir dir;
  write_file(dir / "hosts",
             "# hosts\r\n\r\nExample.COM\r\n  .Sub.Example.NET \t\r\nin\tside\r\n \r\nlast");
  Result r = cdb({"make", "-c", "-l", dir / "db", dir / "hosts"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "db"),
            model({{"example.com", ""}, {".sub.example.net", ""}, {"in\tside", ""}, {"last", ""}}));
  r = cdb({"make", "-c", dir / "db2", "-"}, "A.Example\r\n# x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "db2"), model({{"A.Example", ""}}));

  write_file(dir / "nul", std::string("a\0b\n", 4));
  r = cdb({"make", "-c", dir / "db3", dir / "nul"});
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "velmo-cdb: fatal: " + dir / "nul" + ": a line holds a NUL byte\n");
  r = cdb({"make", "-c", dir / "db3", dir / "absent"});
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err,
            "velmo-cdb: fatal: unable to read " + dir / "absent" + ": file does not exist\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", "db2", "hosts", "nul"}));
}

TEST(CdbTool, GetPrintsTheFirstOrEveryRecord) {
  TempDir dir;
  ASSERT_EQ(cdb({"make", dir / "db"}, "k\tfirst\nx\ty\nk\tsecond\nk\t\n").status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"get", dir / "db", "k"}, 0, "first\n"},
      {{"get", "-a", dir / "db", "k"}, 0, "first\nsecond\n\n"},
      {{"get", dir / "db", "x"}, 0, "y\n"},
      {{"get", dir / "db", "K"}, 1, ""},
      {{"get", "-a", dir / "db", "none"}, 1, ""},
  };
  for (const Case &c : cases) {
    Result r = cdb(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(CdbTool, DumpThenMakeRebuildsAnEqualFile) {
  TempDir dir;
  std::mt19937 rng(3);
  std::string input;
  for (int i = 0; i < 2000; ++i) {
    std::string k = std::to_string(rng() % 1500), d = random_bytes(rng, 0, 30);
    for (char &ch : d)
      if (ch == '\n') ch = ' ';
    input += k + "\t" + d + "\n";
  }
  ASSERT_EQ(cdb({"make", dir / "db"}, input).status, 0);
  Result dump = cdb({"dump", dir / "db"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, input);
  ASSERT_EQ(cdb({"make", dir / "again"}, dump.out).status, 0);
  EXPECT_EQ(read_file(dir / "again"), read_file(dir / "db"));
}

TEST(CdbTool, DumpRefusesRecordsItCannotWriteAsLines) {
  TempDir dir;
  for (const Pair &p :
       std::vector<Pair>{{"tab\tkey", "d"}, {"new\nline", "d"}, {"k", "two\nlines"}}) {
    build(dir / "db", {{"fine", "1"}, p});
    Result r = cdb({"dump", dir / "db"});
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out, "fine\t1\n");
    EXPECT_NE(r.err.find("at 2061"), std::string::npos) << r.err;
  }
}

// Readers never see a partial file: a build writes beside the database and
// renames; a failing build leaves the old file and nothing else behind.
TEST(CdbTool, ReplacesAtomicallyAndFailsCleanly) {
  TempDir dir;
  ASSERT_EQ(cdb({"make", dir / "db"}, "k\told\n").status, 0);
  const std::string old = read_file(dir / "db");
  int reader = open((dir / "db").c_str(), O_RDONLY);

  Result r = cdb({"make", dir / "db"}, "k\tnew\nno tab here\nk2\tv\n");
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "velmo-cdb: fatal: standard input line 2: no tab between key and data\n");
  EXPECT_EQ(read_file(dir / "db"), old);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"db"});

  // A write that fails (here: past the file size limit) ends with 111.
  std::string big;
  for (int i = 0; i < 1000; ++i)
    big += "key" + std::to_string(i) + "\t" + std::string(100, 'd') + "\n";
  write_file(dir / "big", big);
  r = run({"/bin/sh", "-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" make \"$1\" \"$2\"", tool,
           dir / "db", dir / "big"});
  EXPECT_EQ(r.status, 111);
  EXPECT_NE(r.err.find("velmo-cdb: fatal: unable to write " + dir / "db.tmp."), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("file too big"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir / "db"), old);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"big", "db"}));

  ASSERT_EQ(cdb({"make", dir / "db"}, "k\tnew\n").status, 0);
  EXPECT_EQ(cdb({"get", dir / "db", "k"}).out, "new\n");
  char b[2058];
  ASSERT_EQ(pread(reader, b, sizeof b, 0), static_cast<ssize_t>(sizeof b));
  EXPECT_EQ(std::string(b + 2048, 10), old.substr(2048, 10)) << "an open reader keeps the old file";
  close(reader);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"big", "db"}));
}

// SIGINT, SIGTERM and SIGHUP in the middle of a build: the temporary file
// goes, the tool ends by that signal, the old database stays.
TEST(CdbTool, SignalsRemoveTheTemporaryFile) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "key" + std::to_string(i) + "\tsome data\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP, 0}) {
    SCOPED_TRACE(sig ? strsignal(sig) : "SIGHUP ignored");
    TempDir dir;
    ASSERT_EQ(cdb({"make", dir / "db"}, "k\told\n").status, 0);
    const std::string old = read_file(dir / "db");
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    // Held open for writing here, the pipe does not end before we say so.
    int fifo = open((dir / "in").c_str(), O_RDWR | O_NONBLOCK);
    pid_t child = fork();
    if (child == 0) {
      if (!sig) signal(SIGHUP, SIG_IGN); // as under nohup
      close(fifo);
      execl(tool.c_str(), tool.c_str(), "make", (dir / "db").c_str(), (dir / "in").c_str(),
            nullptr);
      _exit(127);
    }
    // The tool has taken all this and waits for more, mid-build.
    ASSERT_TRUE(write_all(fifo, input));
    const std::string tmp = "db.tmp." + std::to_string(child);
    for (int i = 0; i < 1000 && entries(dir.path()).size() < 3; ++i) usleep(10000);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", tmp, "in"}));
    kill(child, sig ? sig : SIGHUP);
    if (!sig) close(fifo);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (sig) {
      close(fifo);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(read_file(dir / "db"), old);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(cdb({"get", dir / "db", "key19999"}).out, "some data\n");
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", "in"}));
  }
}

// The new file has the old one's mode, and as root its owner and group.
TEST(CdbTool, NewFileKeepsModeOwnerAndGroup) {
  bool root = geteuid() == 0;
  if (!root) std::cerr << "not root: owner and group are not tried\n";
  for (mode_t mode : {0600, 0640, 0444, 02755}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    ASSERT_EQ(cdb({"make", dir / "db"}, "k\told\n").status, 0);
    if (root) {
      ASSERT_EQ(chown((dir / "db").c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(chmod((dir / "db").c_str(), mode), 0);
    Result r = cdb({"make", dir / "db"}, "k\tnew\n");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir / "db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(cdb({"get", dir / "db", "k"}).out, "new\n");
  }
}

// Through a symbolic link (or a chain of them, or one whose target is not
// there yet) the target is replaced, in its own directory, and the links stay.
TEST(CdbTool, ALinkedDatabaseHasItsTargetReplaced) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(cdb({"make", dir / "real/db"}, "k\told\n").status, 0);
  ASSERT_EQ(symlink("real/db", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "link").c_str(), (dir / "chain").c_str()), 0);
  ASSERT_EQ(symlink("real/new", (dir / "dangling").c_str()), 0);
  struct Case {
    std::string via, file;
  } cases[] = {{"link", "real/db"}, {"chain", "real/db"}, {"dangling", "real/new"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.via);
    Result r = cdb({"make", dir / c.via}, "k\t" + c.via + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / c.via).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(cdb({"get", dir / c.file, "k"}).out, c.via + "\n");
  }
  char text[64] = {};
  ASSERT_GT(readlink((dir / "link").c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "real/db");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"chain", "dangling", "link", "real"}));
  EXPECT_EQ(entries(dir / "real"), (std::vector<std::string>{"db", "new"}));
}

// A broken structure is a corrupt file (100, naming what is broken); a read
// that fails is an I/O error (111); a key that is not there is 1.
TEST(CdbTool, CorruptFilesAreToldFromReadErrors) {
  TempDir dir;
  const std::string good = model({{"a", "x"}, {"b", "y"}});
  const std::uint32_t slot = at32(good, 8 * 196) + 8 * ((177604 >> 8) % at32(good, 8 * 196 + 4));
  ASSERT_EQ(at32(good, slot), 177604u); // the slot of "a"
  std::string far = good;
  far.replace(slot + 4, 4, le32(99999));
  std::string overlong = good; // the data of "a", the first record, runs on
  overlong.replace(2048 + 4, 4, le32(1000000));
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0755), 0);
  const std::string corrupt = "velmo-cdb: fatal: " + dir / "db" + ": corrupt database: ";
  const std::string unreadable =
      "velmo-cdb: fatal: unable to read " + dir / "dir" + ": is a directory\n";
  struct Case {
    std::string file; // empty: the directory
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {good, {"get", "a"}, 0, "x\n", ""},
      {good, {"get", "c"}, 1, "", ""},
      {good.substr(0, 1000),
       {"get", "a"},
       100,
       "",
       corrupt + "truncated file: shorter than the 2048-byte header: 1000\n"},
      {good.substr(0, good.size() - 3),
       {"get", "b"},
       100,
       "",
       corrupt + "table 199 lies outside the file\n"},
      {far, {"get", "a"}, 100, "", corrupt + "record position outside the file: 99999\n"},
      {far, {"check"}, 100, "", corrupt + "record position outside the file: 99999\n"},
      {overlong, {"get", "a"}, 100, "", corrupt + "record runs past the end of the file at 2048\n"},
      {overlong, {"dump"}, 100, "", corrupt + "record runs into the tables at 2048\n"},
      {good.substr(0, 2050), {"dump"}, 100, "", corrupt + "table 0 lies outside the file\n"},
      {good.substr(0, good.size() - 3),
       {"stats"},
       100,
       "",
       corrupt + "table 199 lies outside the file\n"},
      {"", {"get", "a"}, 111, "", unreadable},
      {"", {"dump"}, 111, "", unreadable},
      {"", {"stats"}, 111, "", unreadable},
      {"", {"check"}, 111, "", unreadable},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, c.file.empty() ? dir / "dir" : dir / "db");
    SCOPED_TRACE(args[0] + " " + c.err);
    if (!c.file.empty()) write_file(dir / "db", c.file);
    Result r = cdb(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CdbTool, MissingFilesAreSystemFailures) {
  TempDir dir;
  Result r = cdb({"make", dir / "db", dir / "absent"});
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err,
            "velmo-cdb: fatal: unable to open " + dir / "absent" + ": file does not exist\n");
  r = cdb({"get", dir / "absent", "k"});
  EXPECT_EQ(r.status, 111);
  r = cdb({"make", dir / "no/such/dir/db"}, "k\tv\n");
  EXPECT_EQ(r.status, 111);
  EXPECT_TRUE(entries(dir.path()).empty());
}

// The figures stats must print, worked out from the model's tables.
std::string expected_stats(const std::string &file) {
  unsigned long entries = 0, tables = 0, slots = 0, probes = 0, largest = 0;
  for (int i = 0; i < 256; ++i) {
    std::uint32_t pos = at32(file, 8 * i), n = at32(file, 8 * i + 4);
    if (n) ++tables;
    slots += n;
    for (std::uint32_t s = 0; s < n; ++s) {
      if (!at32(file, pos + 8 * s + 4)) continue;
      std::uint32_t start = (at32(file, pos + 8 * s) >> 8) % n;
      unsigned long p = (s + n - start) % n + 1;
      ++entries;
      probes += p;
      largest = std::max(largest, p);
    }
  }
  char avg[32];
  std::snprintf(avg, sizeof avg, "%.2f", entries ? static_cast<double>(probes) / entries : 0.0);
  return "records " + std::to_string(entries) + "\ntables " + std::to_string(tables) + "\nslots " +
         std::to_string(slots) + "\naverage probes " + avg + "\nlargest probes " +
         std::to_string(largest) + "\n";
}

TEST(CdbTool, StatsCountsRecordsTablesSlotsAndProbes) {
  TempDir dir;
  ASSERT_EQ(cdb({"make", dir / "empty"}, "").status, 0);
  EXPECT_EQ(cdb({"stats", dir / "empty"}).out,
            "records 0\ntables 0\nslots 0\naverage probes 0.00\nlargest probes 0\n");
  std::string input;
  for (const std::string &k : colliding("", 8)) input += k + "\tv\n"; // one table, long paths
  for (int i = 0; i < 500; ++i) input += "key" + std::to_string(i) + "\tv\n";
  ASSERT_EQ(cdb({"make", dir / "db"}, input).status, 0);
  std::string want = expected_stats(read_file(dir / "db"));
  ASSERT_NE(want.find("largest probes 8"), std::string::npos) << want;
  Result r = cdb({"stats", dir / "db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

TEST(CdbTool, CheckNamesTheFirstProblem) {
  TempDir dir;
  std::vector<Pair> pairs{{"a", "x"}, {"b", "y"}, {"a", "z"}};
  std::string good = model(pairs);
  std::string moved = good; // slot of the first 'a' given another hash
  std::uint32_t table = at32(good, 8 * 196);
  std::uint32_t slot = table + 8 * ((177604 >> 8) % at32(good, 8 * 196 + 4));
  ASSERT_EQ(at32(good, slot), 177604u);
  moved.replace(slot, 4, le32(12345));
  std::string extra = good; // an empty slot of table 196 repeats an entry
  for (std::uint32_t s = table; s < table + 8 * at32(good, 8 * 196 + 4); s += 8)
    if (!at32(good, s + 4)) {
      extra.replace(s, 8, good.substr(slot, 8));
      break;
    }
  std::string overlong = good; // the last record's data runs into the tables
  overlong.replace(2048 + 20 + 4, 4, le32(2));
  struct Case {
    const char *what;
    std::string file;
    int status;
    std::string err;
  } cases[] = {
      {"sound", good, 0, ""},
      {"shorter than the header", good.substr(0, 1000), 100, "truncated file"},
      {"cut in the tables", good.substr(0, good.size() - 3), 100,
       "table 199 lies outside the file"},
      {"cut in the records", good.substr(0, 2060), 100, "table 0 lies outside the file"},
      {"record unreachable", moved, 100, "record not found by its own key at 2048"},
      {"record past the records", overlong, 100, "record runs into the tables at 2068"},
      {"more entries than records", extra, 100, "entries in the tables: 4, records: 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "db", c.file);
    Result r = cdb({"check", dir / "db"});
    EXPECT_EQ(r.status, c.status);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST(CdbTool, BadUsageNamesTheProblemThenTheUsage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "no command"},
      {{"frob"}, "unknown command: frob"},
      {{"-x", "get", "db", "k"}, "unknown option: -x"},
      {{"make"}, "too few arguments"},
      {{"make", "-x", dir / "db"}, "unknown option: -x"},
      {{"make", "--keys", dir / "db"}, "unknown option: --keys"},
      {{"get", dir / "db"}, "too few arguments"},
      {{"dump"}, "too few arguments"},
      {{"stats", "a", "b"}, "unexpected argument: b"},
      {{"make", "a", "b", "c"}, "unexpected argument: c"},
  };
  for (const Case &c : cases) {
    Result r = cdb(c.args);
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("velmo-cdb: " + c.problem + "\nusage: velmo-cdb make ", 0), 0u) << r.err;
  }
  EXPECT_TRUE(entries(dir.path()).empty());
}

// Standard error on a terminal, and input that trickles in over more than
// a second: the count of records shows while the build runs.
TEST(CdbTool, ProgressOnATerminal) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
  // Opened for reading and writing, the pipe has a writer before the tool
  // opens it, and its end comes when this descriptor is closed.
  int fifo = open((dir / "in").c_str(), O_RDWR);
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(slave, 2);
    close(master);
    close(fifo);
    execl(tool.c_str(), tool.c_str(), "make", (dir / "db").c_str(), (dir / "in").c_str(), nullptr);
    _exit(127);
  }
  close(slave);
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "k" + std::to_string(i) + "\tv\n";
  ASSERT_EQ(write(fifo, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  usleep(1300000);
  ASSERT_EQ(write(fifo, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(fifo);
  std::string err;
  EXPECT_EQ(WEXITSTATUS(collect(child, master, &err)), 0);
  EXPECT_NE(err.find("velmo-cdb: 512 records\r"), std::string::npos) << err;
  EXPECT_NE(err.find("velmo-cdb: 600 records"), std::string::npos) << err;
}

// Runs the tool with standard error on a terminal, holds it still for a
// while when it opens path (it has started its run by then), and returns
// its exit status and what it wrote on the terminal.
int run_held_on_terminal(const std::vector<std::string> &args, const std::string &path,
                         std::string *err) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == -1) return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(slave, 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(master);
    std::vector<char *> argv{const_cast<char *>(tool.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  int status;
  waitpid(child, &status, 0); // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass = 0; // a signal to deliver on going on
  for (int stops = 0; stops < 100000; ++stops) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, pass) == -1) break;
    pass = 0;
    if (waitpid(child, &status, 0) == -1 || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info;
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) break;
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_openat) continue;
    char name[512] = {};
    iovec mine{name, sizeof name - 1};
    iovec theirs{reinterpret_cast<void *>(info.entry.args[1]), sizeof name - 1};
    process_vm_readv(child, &mine, 1, &theirs, 1, 0);
    if (path != name) continue;
    usleep(1300000);
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    break;
  }
  status = collect(child, master, err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CdbTool, ProgressOfLongReadsOnATerminal) {
  TempDir dir;
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "k" + std::to_string(i) + "\tv\n";
  ASSERT_EQ(cdb({"make", dir / "db"}, input).status, 0);
  for (const char *command : {"dump", "stats", "check"}) {
    SCOPED_TRACE(command);
    std::string err;
    EXPECT_EQ(run_held_on_terminal({command, dir / "db"}, dir / "db", &err), 0) << err;
    EXPECT_NE(err.find("velmo-cdb: 256 records\r"), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.rfind("velmo-cdb: ")), "velmo-cdb: 3000 records\r\n") << err;
  }
  // Not on a terminal: nothing.
  Result r = cdb({"check", dir / "db"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace velmo::test::cdb
