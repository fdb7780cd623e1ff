/*
 * Runs path searches and recorded environment changes in child processes, because a start that
 * succeeds replaces the process that asked for it. started prepares the child's environment,
 * directory and output; its report then holds either what the new program printed or the errno of
 * the failed start. run uses it to search a chosen PATH for small scripts, and env_after uses it
 * to start env, so that the new environment can be compared as text, order included.
 */
#include "support/child.h"
#include "error/error.h"
#include "support/process.h"
#include "unix/pathexec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" char **environ;

namespace {

using velmo::test::in_child;
using velmo::test::TempDir;
using velmo::test::write_file;

// Runs body in a child with the given environment, its standard output
// going to the report; a start that fails reports "errno N".
std::string started(std::vector<std::string> env, const std::string &cwd,
                    const std::function<void()> &body) {
  auto r = in_child([&] {
    static std::vector<std::string> keep;
    static std::vector<char *> own;
    keep = std::move(env);
    // The pointers are taken after the move: a short string keeps its characters inside the
    // object, so earlier pointers would be left behind. keep must not change from here on.
    for (auto &e : keep) own.push_back(e.data());
    own.push_back(nullptr);
    environ = own.data();
    if (!cwd.empty() && chdir(cwd.c_str())) velmo::test::child_say("chdir\n");
    // Descriptor 1 stays open across the start, which carries the new program's output into the
    // report.
    dup2(velmo::test::child_fd(), 1);
    body();
    // Reached only when body returns, so a successful start adds no such line. Nothing may come in
    // between that could change errno.
    velmo::test::child_say("errno " + std::to_string(errno) + "\n");
  });
  return r.report;
}

std::string errno_text(int e) { return "errno " + std::to_string(e) + "\n"; }

// d1, d2 and cwd each hold a prog that prints its directory's name, so the output tells which
// candidate started. The rest supply failures: a prog without execute permission, an empty
// directory and a plain file.
class PathexecRun : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *d : {"d1", "d2", "noexec", "empty", "cwd"}) mkdir((dir / d).c_str(), 0755);
    program("d1/prog", "d1");
    program("d2/prog", "d2");
    program("cwd/prog", "cwd");
    program("noexec/prog", "noexec", 0644);
    write_file(dir / "afile", "not a directory");
  }
  void program(const std::string &path, const std::string &tag, mode_t mode = 0755) {
    write_file(dir / path, "#!/bin/sh\necho " + tag + "\n");
    // Sets the exact mode, whatever the umask did to the new file.
    chmod((dir / path).c_str(), mode);
  }
  // Starts name with PATH (relative elements are below the temporary
  // directory; the current directory is its "cwd").
  std::string run(const char *path, const char *name = "prog") {
    std::vector<std::string> env;
    // A null path leaves PATH out altogether; an empty string still sets it, to one empty element.
    if (path) env.push_back(std::string("PATH=") + path);
    return started(env, dir / "cwd", [name] {
      char *argv[] = {const_cast<char *>(name), nullptr};
      // The program gets no environment, yet the search follows PATH: it is taken from the
      // caller's environment, not from envp.
      char *envp[] = {nullptr};
      pathexec_run(name, argv, envp);
    });
  }
  TempDir dir;
};

// EACCES does not end the search but outlasts a later ENOENT: with ../missing:../noexec:../empty
// the last candidate is merely absent, and the result is still EACCES.
TEST_F(PathexecRun, SearchesThePath) {
  struct Case {
    const char *path;
    std::string result;
  } cases[] = {
      {"../d1:../d2", "d1\n"},
      {"../empty:../d2", "d2\n"},
      {"", "cwd\n"},                // one empty element: the current directory
      {":../d2", "cwd\n"},          // leading
      {"../empty::../d2", "cwd\n"}, // doubled
      {"../empty:", "cwd\n"},       // trailing
      {"../empty:../missing", errno_text(ENOENT)},
      {"../noexec:../missing", errno_text(EACCES)},
      {"../missing:../noexec:../empty", errno_text(EACCES)},
      {"../noexec:../d2", "d2\n"},
      {"../afile:../d1", errno_text(ENOTDIR)}, // ends the search at once
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.path), c.result) << "PATH=" << c.path;
}

TEST_F(PathexecRun, NameWithSlashIsNotSearched) {
  EXPECT_EQ(run("../d2", "../d1/prog"), "d1\n");
  EXPECT_EQ(run("../d2", "./missing"), errno_text(ENOENT));
  // ../d1/prog exists, so a search of PATH=.. would have started it.
  EXPECT_EQ(run("..", "d1/prog"), errno_text(ENOENT)) << "relative to the current directory only";
}

TEST_F(PathexecRun, UnsetPathMeansBinThenUsrBin) {
  EXPECT_EQ(run(nullptr, "velmo-no-such-program"), errno_text(ENOENT));
  // "echo" lives in /bin; with the wrong PATH it would not be found.
  auto out = started({}, "", [] {
    char *argv[] = {const_cast<char *>("echo"), const_cast<char *>("found"), nullptr};
    char *envp[] = {nullptr};
    pathexec_run("echo", argv, envp);
  });
  EXPECT_EQ(out, "found\n");
}

TEST_F(PathexecRun, DirectoryAsCandidateIsRemembered) {
  mkdir((dir / "d3").c_str(), 0755);
  mkdir((dir / "d3/prog").c_str(), 0755);
  // A directory cannot be executed: remembered (the system says EACCES),
  // and the search goes on.
  EXPECT_EQ(run("../d3:../d2"), "d2\n");
  EXPECT_EQ(run("../d3:../missing"), errno_text(EACCES));
}

// pathexec with recorded changes, starting env(1) to print the result.
std::string env_after(std::vector<std::string> env, const std::function<void()> &changes) {
  // env itself is found through this entry, and each expected output begins with it.
  env.insert(env.begin(), "PATH=/usr/bin:/bin");
  return started(env, "", [&] {
    changes();
    char *argv[] = {const_cast<char *>("env"), nullptr};
    pathexec(argv);
  });
}

// The expected order comes from filling a removed entry's slot with the last entry: PATH, A, B, C
// without A is PATH, C, B, and D then goes at the end. The entry moved in needs checking too, or
// X=2 would survive in the slot of X=1. A null value removes the name; an empty one leaves "E=".
TEST(Pathexec, AppliesRecordedChanges) {
  struct Case {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::pair<const char *, const char *>> changes;
    std::string out;
  } cases[] = {
      {"later change wins", {"A=0"}, {{"A", "1"}, {"A", "2"}}, "PATH=/usr/bin:/bin\nA=2\n"},
      {"removal", {"A=0", "B=1"}, {{"A", nullptr}}, "PATH=/usr/bin:/bin\nB=1\n"},
      {"new variable", {"B=1"}, {{"N", "v=w"}}, "PATH=/usr/bin:/bin\nB=1\nN=v=w\n"},
      {"removal reorders",
       {"A=0", "B=1", "C=2"},
       {{"A", nullptr}, {"D", "4"}},
       "PATH=/usr/bin:/bin\nC=2\nB=1\nD=4\n"},
      {"every duplicate goes", {"X=1", "X=2"}, {{"X", "3"}}, "PATH=/usr/bin:/bin\nX=3\n"},
      {"a name sent twice cannot keep a value",
       {"SECRET=one", "MODE=unsafe", "X=1", "SECRET=two", "MODE=unsafe2"},
       {{"SECRET", nullptr}, {"MODE", "safe"}},
       "PATH=/usr/bin:/bin\nX=1\nMODE=safe\n"},
      {"prefix names differ", {"AB=1", "A=2"}, {{"A", nullptr}}, "PATH=/usr/bin:/bin\nAB=1\n"},
      {"null name", {"A=0"}, {{nullptr, "x"}}, "PATH=/usr/bin:/bin\nA=0\n"},
      {"empty value", {}, {{"E", ""}}, "PATH=/usr/bin:/bin\nE=\n"},
  };
  for (const auto &c : cases) {
    auto out = env_after(c.env, [&c] {
      for (auto [n, v] : c.changes) CHILD_EXPECT(pathexec_env(n, v) == 1);
    });
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(Pathexec, ChangesSurviveAFailedStart) {
  auto out = started({"PATH=/usr/bin:/bin", "A=0"}, "", [] {
    CHILD_EXPECT(pathexec_env("A", "1") == 1);
    char *missing[] = {const_cast<char *>("velmo-no-such-program"), nullptr};
    // Returns with ENOENT. If it dropped the recorded change, the next start would print A=0.
    pathexec(missing);
    CHILD_EXPECT(errno == ENOENT);
    char *argv[] = {const_cast<char *>("env"), nullptr};
    pathexec(argv);
  });
  EXPECT_EQ(out, "PATH=/usr/bin:/bin\nA=1\n");
}

TEST(Pathexec, ProcessEnvironmentIsUntouched) {
  auto out = started({"PATH=/usr/bin:/bin", "A=0"}, "", [] {
    pathexec_env("A", "1");
    pathexec_env("PATH", nullptr);
    char *missing[] = {const_cast<char *>("velmo-no-such-program"), nullptr};
    pathexec(missing);
    CHILD_EXPECT(std::string(environ[0]) == "PATH=/usr/bin:/bin");
    CHILD_EXPECT(std::string(environ[1]) == "A=0");
    CHILD_EXPECT(environ[2] == nullptr);
    // Leaves before started can add its errno line, so the expected report is empty.
    _exit(0);
  });
  EXPECT_EQ(out, "");
}

} // namespace
