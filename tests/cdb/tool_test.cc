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

// Waits up to `seconds` for the child to end; kills it after that.
int reap(pid_t child, double seconds) {
  int status = 0;
  for (double end = now() + seconds; now() < end; usleep(10000))
    if (waitpid(child, &status, WNOHANG) == child) return status;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

// Runs the tool with input that comes late: data is written once the tool
// has run for half a second (or has ended), into the named pipe fifo,
// which nobody has opened before, or, when fifo is empty, into the pipe
// that is the tool's standard input, set non-blocking when asked (as a
// descriptor shared with such a reader may be).
Result run_fed_late(const std::vector<std::string> &args, const std::string &fifo,
                    const std::string &data, bool nonblocking = false) {
  TempDir io;
  signal(SIGPIPE, SIG_IGN);
  int p[2];
  if (pipe(p) == -1) return {};
  if (nonblocking) fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
  pid_t child = fork();
  if (child == 0) {
    dup2(p[0], 0);
    close(p[0]);
    close(p[1]);
    int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv{const_cast<char *>(tool.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(p[0]);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 50 && !ended; ++i) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10000);
  }
  int to = p[1];
  if (!fifo.empty()) {
    close(p[1]);
    to = -1;
    // Opened only while a reader is there; a reader that has gone is not
    // waited for.
    for (double end = now() + 10; to == -1 && !ended && now() < end; usleep(10000)) {
      to = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      ended = waitpid(child, &status, WNOHANG) == child;
    }
  }
  // Written until the tool has it all, or has gone (the pipe then fails).
  if (to != -1) fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_NONBLOCK);
  std::size_t done = 0;
  for (double end = now() + 10; to != -1 && done < data.size() && now() < end;) {
    pollfd w{to, POLLOUT, 0};
    if (poll(&w, 1, 100) != 1) continue;
    ssize_t n = write(to, data.data() + done, data.size() - done);
    if (n == -1 && errno != EAGAIN) break;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (to != -1) close(to);
  if (!ended) status = reap(child, 20);
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(io / "out");
  r.err = read_file(io / "err");
  return r;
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
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", "db2", "hosts", "nul"}));
}

// Input that is slow to come is waited for: a named pipe whose writer
// opens it late, standard input from a slow writer, with and without -c.
// Taking the missing writer for an empty input would replace a live
// database with an empty one.
TEST(CdbTool, MakeWaitsForInputThatComesLate) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string lines = "k\tnew\nother\tx\n", hosts = "# hosts\nA.Example\r\n";
  const std::string from_lines = model({{"k", "new"}, {"other", "x"}});
  const std::string from_hosts = model({{"A.Example", ""}});
  struct Case {
    const char *what;
    std::vector<std::string> args;
    bool fifo, nonblocking;
  } cases[] = {
      {"named pipe", {"make", dir / "db", dir / "fifo"}, true, false},
      {"named pipe, -c", {"make", "-c", dir / "db", dir / "fifo"}, true, false},
      {"standard input, -c", {"make", "-c", dir / "db", "-"}, false, false},
      {"non-blocking standard input", {"make", dir / "db"}, false, true},
      {"non-blocking standard input, -c", {"make", "-c", dir / "db"}, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(cdb({"make", dir / "db"}, "k\told\n").status, 0);
    bool control = c.args[1] == "-c";
    Result r =
        run_fed_late(c.args, c.fifo ? dir / "fifo" : "", control ? hosts : lines, c.nonblocking);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir / "db") == (control ? from_hosts : from_lines))
        << "not the database the input makes";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", "fifo"}));
  }
}

// Lines ended by CR LF keep the CR in their data (or key): said once, for
// the first such line, and the build goes on. -c drops it, silently.
TEST(CdbTool, MakeWarnsOnceOfLinesEndingInCR) {
  TempDir dir;
  struct Case {
    std::vector<std::string> options;
    std::string input, err;
    std::vector<Pair> db;
  } cases[] = {
      {{},
       "a\tb\r\nc\td\r\n",
       "standard input line 1 ends in CR, which the data keeps",
       {{"a", "b\r"}, {"c", "d\r"}}},
      {{"-k"},
       "x\ny\r\nz\r\n",
       "standard input line 2 ends in CR, which the key keeps (-c drops it)",
       {{"x", ""}, {"y\r", ""}, {"z\r", ""}}},
      {{},
       "a\tb\nc\td\r",
       "standard input line 2 ends in CR, which the data keeps",
       {{"a", "b"}, {"c", "d\r"}}},
      {{}, "a\tb\rc\n\r\td\n", "", {{"a", "b\rc"}, {"\r", "d"}}},
      {{"-c"}, "x\r\ny\r\n", "", {{"x", ""}, {"y", ""}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> args{"make"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "db");
    Result r = cdb(args, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "velmo-cdb: " + c.err + "\n");
    EXPECT_TRUE(read_file(dir / "db") == model(c.db)) << "not the database the input makes";
  }
}

// "--" ends the options, so that a DB or KEY may start with '-'.
TEST(CdbTool, DoubleDashEndsTheOptions) {
  TempDir dir;
  RunOptions opts;
  opts.cwd = dir.path();
  opts.input = "-k\tdash\n--help\tlong\n-a\tletter\n";
  Result r = run({tool, "make", "--", "-db"}, opts);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dumped = opts.input;
  opts.input = "";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"get", "--", "-db", "-k"}, "dash\n"},   {{"get", "-a", "--", "-db", "--help"}, "long\n"},
      {{"get", "--", "-db", "-a"}, "letter\n"}, {{"dump", "--", "-db"}, dumped},
      {{"--", "check", "--", "-db"}, ""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    r = run(argv, opts);
    EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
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

// A database from a pipe is read whole, blocking, then used as a file
// would be: a named pipe whose writer comes late, standard input from a
// slow writer ("-", for every command).
TEST(CdbTool, ReadersTakeAPipeWhole) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "key" + std::to_string(i) + "\tdata\n";
  ASSERT_EQ(cdb({"make", dir / "db"}, input).status, 0);
  const std::string db = read_file(dir / "db");
  ASSERT_GT(db.size(), 65536u) << "more than a pipe holds at once";
  for (const std::vector<std::string> &command :
       std::vector<std::vector<std::string>>{{"get", "key2999"}, {"dump"}, {"stats"}, {"check"}}) {
    std::vector<std::string> args = command;
    args.insert(args.begin() + 1, dir / "db");
    Result want = cdb(args);
    ASSERT_EQ(want.status, 0) << want.err;
    for (bool fifo : {true, false})
      for (bool nonblocking : {false, true}) {
        if (fifo && nonblocking) continue;
        SCOPED_TRACE(command[0] + (fifo ? " named pipe" : " standard input") +
                     (nonblocking ? ", non-blocking" : ""));
        args[1] = fifo ? dir / "fifo" : "-";
        Result r = run_fed_late(args, fifo ? dir / "fifo" : "", db, nonblocking);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, want.out);
      }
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

  // A build past the file size limit fails like any failing write, whether
  // SIGXFSZ would end the tool or is ignored; it cannot fit on a second try
  // either, so it is permanent.
  std::string big;
  for (int i = 0; i < 1000; ++i)
    big += "key" + std::to_string(i) + "\t" + std::string(100, 'd') + "\n";
  write_file(dir / "big", big);
  for (const char *trap : {"", "trap '' XFSZ; "}) {
    SCOPED_TRACE(trap);
    r = run({"/bin/sh", "-c",
             std::string("ulimit -f 8; ") + trap + "exec \"$0\" make \"$1\" \"$2\"", tool,
             dir / "db", dir / "big"});
    EXPECT_EQ(r.status, 100);
    EXPECT_NE(r.err.find("velmo-cdb: fatal: unable to write " + dir / "db.tmp."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("file too big"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "db"), old);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"big", "db"}));
  }

  // Output past the limit is a failing write too, not the signal.
  ASSERT_EQ(cdb({"make", dir / "big.db", dir / "big"}).status, 0);
  r = run({"/bin/sh", "-c", "ulimit -f 8; exec \"$0\" dump \"$1\" >\"$2\"", tool, dir / "big.db",
           dir / "out"});
  EXPECT_EQ(r.status, 111);
  EXPECT_EQ(r.err, "velmo-cdb: fatal: unable to write output: file too big\n");
  ASSERT_EQ(unlink((dir / "big.db").c_str()), 0);
  ASSERT_EQ(unlink((dir / "out").c_str()), 0);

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

// A file named on the command line that is not there will not be there on
// a second try: permanent. A database that cannot be created where it is
// to go stays a system failure.
TEST(CdbTool, MissingFilesArePermanent) {
  TempDir dir;
  const std::string absent =
      "velmo-cdb: fatal: unable to open " + dir / "absent" + ": file does not exist\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"make", dir / "db", dir / "absent"}, 100, absent},
      {{"make", "-c", dir / "db", dir / "absent"}, 100, absent},
      {{"get", dir / "absent", "k"}, 100, absent},
      {{"dump", dir / "absent"}, 100, absent},
      {{"stats", dir / "absent"}, 100, absent},
      {{"check", dir / "absent"}, 100, absent},
      {{"make", dir / "no/such/dir/db"},
       111,
       "velmo-cdb: fatal: unable to create " + dir / "no/such/dir/db.tmp."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Result r = cdb(c.args, "k\tv\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  EXPECT_TRUE(entries(dir.path()).empty());
}

// Only a database file is replaced: a build aimed at a named pipe or a
// directory (through a link too) fails before it writes anything, and
// leaves what is there as it was.
TEST(CdbTool, MakeReplacesOnlyAFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("fifo", (dir / "link").c_str()), 0);
  struct Case {
    std::string db, target;
    mode_t type;
  } cases[] = {{"fifo", "fifo", S_IFIFO}, {"dir", "dir", S_IFDIR}, {"link", "fifo", S_IFIFO}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.db);
    Result r = cdb({"make", dir / c.db}, "k\tv\n");
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.err, "velmo-cdb: fatal: " + dir / c.target + ": not a regular file\n");
    struct stat st;
    ASSERT_EQ(lstat((dir / c.target).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"dir", "fifo", "link"}));
}

// A standard descriptor that comes closed is not handed to a file the tool
// opens: a warning on a closed standard error does not land in the
// database being written, and a closed standard input is not an empty one.
TEST(CdbTool, ClosedStandardDescriptorsStayUnused) {
  TempDir dir;
  write_file(dir / "in", "a\tb\r\nc\td\n");
  ASSERT_EQ(cdb({"make", dir / "db"}, "k\told\n").status, 0);
  const std::string old = read_file(dir / "db");
  struct Case {
    std::string redirection;
    int status;
    std::string db;
  } cases[] = {
      {"<\"$2\" 2>&-", 0, model({{"a", "b\r"}, {"c", "d"}})},
      {"<&-", 111, old},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.redirection);
    write_file(dir / "db", old);
    Result r = run({"/bin/sh", "-c", "exec \"$0\" make \"$1\" " + c.redirection, tool, dir / "db",
                    dir / "in"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(read_file(dir / "db") == c.db) << "not the database the input makes";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"db", "in"}));
  }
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

// Starts the tool traced, standard error on err and standard output on
// /dev/null, and returns it stopped at its exec.
pid_t spawn_traced(const std::vector<std::string> &args, int err) {
  pid_t child = fork();
  if (child == 0) {
    dup2(err, 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char *> argv{const_cast<char *>(tool.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0); // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  return child;
}

// Follows the traced child from one system call to the next, calling
// stop(info) as each begins, until stop returns true; then lets it go.
template <typename F> void trace_until(pid_t child, F stop) {
  int status, pass = 0; // a signal to deliver on going on
  for (int stops = 0; stops < 100000; ++stops) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, pass) == -1) return;
    pass = 0;
    if (waitpid(child, &status, 0) == -1 || !WIFSTOPPED(status)) return;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info;
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) break;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && stop(info)) break;
  }
  ptrace(PTRACE_DETACH, child, nullptr, nullptr);
}

// The path an openat of the traced child names.
std::string opened(pid_t child, const __ptrace_syscall_info &info) {
  if (info.entry.nr != SYS_openat) return "";
  char name[512] = {};
  iovec mine{name, sizeof name - 1};
  iovec theirs{reinterpret_cast<void *>(info.entry.args[1]), sizeof name - 1};
  process_vm_readv(child, &mine, 1, &theirs, 1, 0);
  return name;
}

// Runs the tool with standard error on a terminal, holds it still for a
// while when it opens path (it has started its run by then), and returns
// its exit status and what it wrote on the terminal.
int run_held_on_terminal(const std::vector<std::string> &args, const std::string &path,
                         std::string *err) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == -1) return -1;
  pid_t child = spawn_traced(args, slave);
  close(slave);
  trace_until(child, [&](const __ptrace_syscall_info &info) {
    if (opened(child, info) != path) return false;
    usleep(1300000);
    return true;
  });
  int status = collect(child, master, err);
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

// A database cut short while the tool has it mapped (rewritten in place,
// not replaced): the tool ends as on a failed read, naming the file, at
// whatever point of its work the missing pages are met, also when it was
// started with SIGBUS blocked.
TEST(CdbTool, ADatabaseCutShortWhileMappedIsAReadFailure) {
  TempDir dir;
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "key" + std::to_string(i) + "\tdata\n";
  ASSERT_EQ(cdb({"make", dir / "good"}, input).status, 0);
  const std::string good = read_file(dir / "good");
  struct Case {
    std::vector<std::string> command;
    off_t length; // what is left of the file once it is mapped
    bool blocked; // SIGBUS blocked by whoever starts the tool
  } cases[] = {
      {{"get", "key1"}, 0, false}, {{"dump"}, 0, false},    {{"stats"}, 0, false},
      {{"check"}, 0, false},       {{"dump"}, 4096, false}, {{"get", "key1"}, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command[0] + " " + std::to_string(c.length) + (c.blocked ? " blocked" : ""));
    write_file(dir / "db", good);
    std::vector<std::string> args = c.command;
    args.insert(args.begin() + 1, dir / "db");
    int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child inherits the mask; this process takes no fault meanwhile.
    sigset_t bus, mask;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    sigprocmask(SIG_BLOCK, c.blocked ? &bus : nullptr, &mask);
    pid_t child = spawn_traced(args, err);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    close(err);
    bool seen_open = false, cut = false;
    trace_until(child, [&](const __ptrace_syscall_info &info) {
      seen_open = seen_open || opened(child, info) == dir / "db";
      // The first mapping of a file after the open is the database's.
      if (!seen_open || info.entry.nr != SYS_mmap || static_cast<int>(info.entry.args[4]) < 0)
        return false;
      cut = truncate((dir / "db").c_str(), c.length) == 0;
      return true;
    });
    ASSERT_TRUE(cut);
    int status = reap(child, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 111) << status;
    EXPECT_EQ(read_file(dir / "err"), "velmo-cdb: fatal: unable to read " + dir / "db" +
                                          ": the file shrank while it was read\n");
  }
}

} // namespace
} // namespace velmo::test::cdb
