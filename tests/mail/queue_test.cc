/*
 * Checks the naming and the walking of the queue's split directories. fmtqfn builds a path from a
 * directory, an ID and a split flag; readsubdir goes through the subdirectories 0 to auto_split -
 * 1 and yields the numeric file names in them. The walk tests build such a tree in a temporary
 * directory and pass it to walk(), which sorts the results by kind until 0 comes. They name the
 * tree by a relative path, so the current directory has to be its parent.
 */
#include "mail/auto_split.h"
#include "mail/fmtqfn.h"
#include "mail/readsubdir.h"

#include "support/child.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace velmo::test;

TEST(Fmtqfn, PathsAndCounts) {
  ASSERT_GE(auto_split, 1);
  const std::string sub = [](unsigned long id) {
    return std::to_string(id % static_cast<unsigned long>(auto_split));
  }(12345);
  struct Case {
    const char *dir;
    unsigned long id;
    int split;
    std::string want;
  } cases[] = {
      {"q/", 12345, 1, "q/" + sub + "/12345"},
      {"q/", 12345, 0, "q/12345"},
      {"mess/", 0, 1, "mess/0/0"},
      {"", 7, 0, "7"},
      {"info/", ULONG_MAX, 1,
       "info/" + std::to_string(ULONG_MAX % static_cast<unsigned long>(auto_split)) + "/" +
           std::to_string(ULONG_MAX)},
  };
  for (const auto &c : cases) {
    char area[100];
    // The filler makes a write past the reported length visible at area[n].
    std::fill(area, area + sizeof area, 'x');
    unsigned int n = fmtqfn(area, c.dir, c.id, c.split);
    EXPECT_EQ(n, c.want.size() + 1) << c.want;
    EXPECT_EQ(std::string(area, n), c.want + '\0');
    EXPECT_EQ(area[n], 'x') << "nothing past the NUL";
    // A null area only asks for the length, which must match what was written.
    EXPECT_EQ(fmtqfn(nullptr, c.dir, c.id, c.split), n);
  }
  if (auto_split == 23) {
    // 12345 is 536 * 23 + 17; the path has 10 characters and the NUL makes 11.
    EXPECT_EQ(fmtqfn(nullptr, "q/", 12345, 1), 11u); // q/17/12345
  }
}

void make_split_dir(const std::string &top) {
  mkdir(top.c_str(), 0755);
  for (int k = 0; k < auto_split; ++k) mkdir((top + "/" + std::to_string(k)).c_str(), 0755);
}

int onfail_calls = 0;
void count_onfail(const char *) { ++onfail_calls; }

struct Walk {
  std::vector<unsigned long> ids; // in the order yielded
  int other = 0;                  // -2 results
  int again = 0;                  // -1 results
};

Walk walk(const char *topdir, void (*onfail)(const char *)) {
  readsubdir rs;
  readsubdir_init(&rs, topdir, onfail);
  Walk w;
  unsigned long id;
  // The bound turns a walk that never reaches 0 into a test failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    switch (readsubdir_next(&rs, &id)) {
    case 1:
      w.ids.push_back(id);
      break;
    case -2:
      ++w.other;
      break;
    case -1:
      ++w.again;
      break;
    case 0:
      EXPECT_EQ(readsubdir_next(&rs, &id), 0) << "the walk stays over";
      return w;
    default:
      ADD_FAILURE() << "unexpected result";
    }
  }
  ADD_FAILURE() << "the walk did not end";
  return w;
}

TEST(Readsubdir, WalksEverySubdirectoryInOrder) {
  TempDir d;
  // Declared after the TempDir, so it is destroyed first and the process has left the directory
  // before d's destructor runs.
  InDir in(d.path());
  make_split_dir("todo");
  int last = auto_split - 1;
  write_file("todo/0/23", "");
  write_file("todo/" + std::to_string(last) + "/5", "");
  write_file("todo/" + std::to_string(last) + "/5.tmp", "");
  write_file("todo/" + std::to_string(last) + "/abc", "");
  write_file("todo/" + std::to_string(last) + "/12a", "");
  onfail_calls = 0;
  Walk w = walk("todo", count_onfail);
  EXPECT_EQ(w.ids, (std::vector<unsigned long>{23, 5}));
  EXPECT_EQ(w.other, 3);
  // Per subdirectory: its opening, ".", ".." and its end.
  EXPECT_EQ(w.again, 4 * auto_split);
  EXPECT_EQ(onfail_calls, 0);

  // Started again, the same record walks the same files.
  EXPECT_EQ(walk("todo", count_onfail).ids, w.ids);
}

// A name too large for an ID is not an ID: taken modulo 2^64 it would
// name another message's files.
TEST(Readsubdir, NamesTooLargeForAnIdAreNotIds) {
  TempDir d;
  InDir in(d.path());
  make_split_dir("todo");
  const std::string max = std::to_string(ULONG_MAX);
  // The first two are 2^64 + 1 and 2^64, which would wrap to 1 and 0. The last is longer than the
  // 20 digits of ULONG_MAX, yet its value is 42, so length alone rules nothing out.
  const char *names[] = {"18446744073709551617", "18446744073709551616", "99999999999999999999999",
                         "000000000000000000000000042"};
  for (const char *n : names) write_file(std::string("todo/0/") + n, "");
  write_file("todo/0/" + max, "");
  Walk w = walk("todo", count_onfail);
  // Files within one subdirectory come in directory order, which is not specified.
  std::sort(w.ids.begin(), w.ids.end());
  EXPECT_EQ(w.ids, (std::vector<unsigned long>{42, ULONG_MAX})) << "leading zeros still fit";
  EXPECT_EQ(w.other, 3);
}

TEST(Readsubdir, TopdirLongerThanTenCharactersOpensNothing) {
  TempDir d;
  InDir in(d.path());
  make_split_dir("abcdefghijk");
  write_file("abcdefghijk/0/1", "");
  make_split_dir("abcdefghij");
  write_file("abcdefghij/0/1", "");
  onfail_calls = 0;
  Walk w = walk("abcdefghijk", count_onfail);
  EXPECT_TRUE(w.ids.empty());
  // One -1 per subdirectory, where a normal walk gives four: each is given up without a call of
  // onfail.
  EXPECT_EQ(w.again, auto_split);
  EXPECT_EQ(onfail_calls, 0);
  EXPECT_EQ(walk("abcdefghij", count_onfail).ids, (std::vector<unsigned long>{1}))
      << "ten is still fine";
}

std::vector<std::string> failed_paths;
// Repairs the directory at the second failure, so the walk has to retry twice. The path arrives
// relative to the current directory, which is why the child first changes into the tree's parent.
void fix_on_second_call(const char *path) {
  failed_paths.push_back(path);
  if (failed_paths.size() == 2) chmod(path, 0755);
}

TEST(Readsubdir, RetriesAnUnreadableSubdirectoryThroughOnfail) {
  TempDir d;
  make_split_dir(d / "todo");
  int k = auto_split > 3 ? 3 : auto_split - 1;
  std::string sub = "todo/" + std::to_string(k);
  write_file(d / sub + "/42", "");
  chmod((d / sub).c_str(), 0);
  // Root reads any directory: the walk runs as an ordinary account that
  // owns the tree.
  if (geteuid() == 0) {
    // Only a file's owner or root may chmod it, and the callback does so after root is given up,
    // hence the recursive chown.
    uid_t uid = unprivileged_uid();
    ASSERT_EQ(chown(d.path().c_str(), uid, 65534), 0);
    ASSERT_EQ(system(("chown -R " + std::to_string(uid) + " " + d.path() + "/todo").c_str()), 0);
  }
  ChildResult r = in_child([&] {
    if (chdir(d.path().c_str()) == -1) return 3;
    drop_root();
    failed_paths.clear();
    Walk w = walk("todo", fix_on_second_call);
    std::string out;
    for (const auto &p : failed_paths) out += p + "\n";
    for (unsigned long id : w.ids) out += std::to_string(id) + "\n";
    say(out);
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // Two failed openings report the path twice, the second report repairs the mode, and the next
  // opening yields 42.
  EXPECT_EQ(r.out, sub + "\n" + sub + "\n42\n");
}

} // namespace
