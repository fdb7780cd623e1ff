/*
 * Checks which recipient addresses are accepted from a host list and a cdb database. A test fills
 * the fixture's home with list() and database(), pairs addresses with expected results, and lets
 * answers() ask in a fresh child, where rcpthosts_init() comes first and rcpthosts() then judges
 * each address. The replies come back as text and are compared with what expect() builds from the
 * same pairs. A result is 1 for accepted, 0 for refused and -1 for a failure to find out.
 */
#include "mail/rcpthosts.h"

#include "support/child.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmo::test;

// A home directory with control/rcpthosts and control/morercpthosts.cdb,
// the database built by the tool an administrator uses.
class Rcpthosts : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(mkdir((home / "control").c_str(), 0755), 0); }

  void list(const std::string &text) { write_file(home / "control/rcpthosts", text); }

  void database(const std::string &keys, const char *options = "-kl") {
    std::string tool = program("velmo-cdb");
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is missing: build the tools first (make)";
    write_file(home / "keys", keys);
    Result r = run({tool, "make", options, db(), home / "keys"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string db() const { return home / "control/morercpthosts.cdb"; }

  // The answers of a fresh process: "init" and then each address, one per
  // line as "address result".
  std::string answers(const std::vector<std::string> &addresses, bool unprivileged = false) {
    ChildResult r = in_child([&] {
      // The control files are found relative to the current directory, so this has to come before
      // the initialisation.
      if (chdir(home.path().c_str()) == -1) return 3;
      if (unprivileged) drop_root();
      std::string out = "init " + std::to_string(rcpthosts_init()) + "\n";
      for (const auto &a : addresses) {
        // rcpthosts gets a writable copy; if it altered the bytes, the " (changed)" mark would
        // make the comparison fail.
        std::string copy = a;
        int result = rcpthosts(copy.data(), static_cast<int>(copy.size()));
        out += a + " " + std::to_string(result) + (copy == a ? "" : " (changed)") + "\n";
      }
      say(out);
      return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  static std::string expect(int init, const std::vector<std::pair<std::string, int>> &want) {
    std::string out = "init " + std::to_string(init) + "\n";
    for (const auto &[a, r] : want) out += a + " " + std::to_string(r) + "\n";
    return out;
  }
  static std::vector<std::string> addresses(const std::vector<std::pair<std::string, int>> &want) {
    std::vector<std::string> a;
    for (const auto &w : want) a.push_back(w.first);
    return a;
  }

  TempDir home;
};

TEST_F(Rcpthosts, ListAndDatabase) {
  list("# domains we take mail for\n\nExample.COM\n  .Sub.Example.NET \t\r\n\n# "
       ".old.example\nlast.example");
  // An entry with a leading dot matches at a dot inside the host but not the bare domain:
  // "a.b.SUB.example.NET" is accepted through ".SUB.example.NET", while "sub.example.net" is not.
  // The single "." thus accepts hosts that end with a dot. The host starts after the last '@', and
  // an address without '@' is local and passes.
  database("Db.Example.ORG\n.deep.test\n.\n");
  std::vector<std::pair<std::string, int>> want = {
      {"user@example.com", 1},
      {"User@EXAMPLE.Com", 1},
      {"user@mail.example.com", 0},
      {"u@sub.example.net", 0},
      {"u@a.sub.example.net", 1},
      {"u@a.b.SUB.example.NET", 1},
      {"u@last.example", 1},
      {"u@old.example", 0},
      {"u@x.old.example", 0},
      {"postmaster", 1},
      {"", 1},
      {"a@b@example.com", 1},
      {"a@example.com@evil.org", 0},
      {"user@", 0},
      {"u@db.example.org", 1},
      {"u@DB.Example.org", 1},
      {"u@x.deep.test", 1},
      {"u@deep.test", 0},
      {"u@example.org", 0},
      {"u@anything.org.", 1},
      {"u@anything.org", 0},
      {"u@example.com.", 1},
  };
  EXPECT_EQ(answers(addresses(want)), expect(0, want));
}

// The recipe of velmo-cdb(1): the text that control/rcpthosts accepts, turned
// into control/morercpthosts.cdb by "velmo-cdb make -c -l", is accepted the
// same way from the database.
TEST_F(Rcpthosts, DatabaseFromTheTextOfTheList) {
  const std::string text = "# domains we take mail for\r\n\r\nExample.COM\r\n  .Sub.Example.NET "
                           "\t\r\n \t\r\n#.old.example\r\nLast.Example";
  std::vector<std::pair<std::string, int>> want = {
      {"u@example.com", 1},       {"u@EXAMPLE.com", 1},
      {"u@mail.example.com", 0},  {"u@sub.example.net", 0},
      {"u@a.sub.example.net", 1}, {"u@last.example", 1},
      {"u@x.old.example", 0},     {"u@old.example", 0},
      {"u@example.com\r", 0},     {"u@", 0},
  };
  list(text);
  EXPECT_EQ(answers(addresses(want)), expect(0, want)) << "from the list";
  // The list is emptied, not removed: without a list the database would not be consulted at all.
  list("");
  database(text, "-cl");
  EXPECT_EQ(answers(addresses(want)), expect(0, want)) << "from the database";
  Result dump = run({program("velmo-cdb"), "dump", db()});
  // The stored keys are lower-cased and trimmed, comments and blank lines are gone, and the values
  // are empty.
  EXPECT_EQ(dump.out, "example.com\t\n.sub.example.net\t\nlast.example\t\n");
}

TEST_F(Rcpthosts, TrailingDotEndsWithTheSingleDot) {
  list(".\n");
  std::vector<std::pair<std::string, int>> want = {{"u@host.", 1}, {"u@host", 0}, {"u@.", 1}};
  EXPECT_EQ(answers(addresses(want)), expect(0, want));
}

// There is no list() call here. The looping link that fails the initialisation when a list exists
// goes unnoticed, so init 0 shows that the database was not opened.
TEST_F(Rcpthosts, WithoutAListOnlyLocalAddressesPass) {
  database("example.com\n");
  // Were the database opened, its loop would fail the initialisation.
  unlink(db().c_str());
  ASSERT_EQ(symlink("morercpthosts.cdb", db().c_str()), 0);
  std::vector<std::pair<std::string, int>> want = {{"u@example.com", 0}, {"local", 1}, {"u@", 0}};
  EXPECT_EQ(answers(addresses(want)), expect(0, want));
}

TEST_F(Rcpthosts, WithoutADatabaseOnlyTheListCounts) {
  list("example.com\n");
  std::vector<std::pair<std::string, int>> want = {{"u@example.com", 1}, {"u@example.org", 0}};
  EXPECT_EQ(answers(addresses(want)), expect(0, want));
}

TEST_F(Rcpthosts, DatabaseThatCannotBeOpenedFailsTheInitialisation) {
  list("example.com\n");
  ASSERT_EQ(symlink("morercpthosts.cdb", db().c_str()), 0); // ELOOP
  // After a failed initialisation even "local" gives -1, though it normally passes without a host
  // to look up.
  std::vector<std::pair<std::string, int>> want = {{"u@example.com", -1}, {"local", -1}};
  EXPECT_EQ(answers(addresses(want)), expect(-1, want));
}

TEST_F(Rcpthosts, UnreadableFilesAreTemporaryFailures) {
  list("example.com\n");
  database("example.org\n");
  ASSERT_EQ(chmod(db().c_str(), 0), 0);
  // The account the child changes to must be able to enter the home, so that the mode of the
  // database is what fails.
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  std::vector<std::pair<std::string, int>> want = {{"u@example.com", -1}};
  EXPECT_EQ(answers(addresses(want), true), expect(-1, want)) << "database without read permission";

  // Readable again, so the second failure can come only from the list.
  ASSERT_EQ(chmod(db().c_str(), 0644), 0);
  ASSERT_EQ(chmod((home / "control/rcpthosts").c_str(), 0), 0);
  EXPECT_EQ(answers(addresses(want), true), expect(-1, want)) << "list without read permission";
}

TEST_F(Rcpthosts, DatabaseReadErrorsAfterTheListIsSearched) {
  list("example.com\n");
  // The database opens, so the initialisation gives 0. A listed host and an address without '@'
  // are answered without it; the unlisted host needs the read that fails.
  std::vector<std::pair<std::string, int>> want = {
      {"u@example.com", 1}, {"u@example.org", -1}, {"local", 1}};

  // A directory opens for reading, and every read of it fails.
  ASSERT_EQ(mkdir(db().c_str(), 0755), 0);
  EXPECT_EQ(answers(addresses(want)), expect(0, want)) << "database is a directory";
  ASSERT_EQ(rmdir(db().c_str()), 0);

  database("example.net\n");
  std::string whole = read_file(db());
  // The shortened file still opens; the lookup runs into its missing part and must give -1, not
  // the 0 of an absent key.
  write_file(db(), whole.substr(0, 100));
  EXPECT_EQ(answers(addresses(want)), expect(0, want)) << "database cut short";
}

} // namespace
