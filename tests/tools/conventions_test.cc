// The handling every operator tool shares: -h and --help on standard output
// with 0, --version as "NAME VERSION" with 0, and an unknown command or
// option named on standard error, then the usage, with 100.

#include "support/process.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo::test {
namespace {

// The help and version test covers each name here; the bad usage test has its own table, so a new
// tool needs entries in both.
const char *const tools[] = {"velmo-cdb", "velmo-dns", "velmo-ident", "velmo-tls"};

Result tool(const std::string &name, const std::vector<std::string> &args) {
  std::vector<std::string> argv{program(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

TEST(ToolConventions, HelpAndVersionOnStandardOutput) {
  // Converts each entry to std::string, which the concatenations below need.
  for (const std::string name : tools) {
    SCOPED_TRACE(name);
    Result help = tool(name, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 is a prefix test. The space after the name keeps a longer tool name
    // from matching.
    EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit 0 "), std::string::npos) << help.out;
    Result h = tool(name, {"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    EXPECT_EQ(h.err, "");

    Result v = tool(name, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, name + " " VELMO_VERSION "\n");
    EXPECT_EQ(v.err, "");
  }
  // After a command too.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"get", "-h"}, {"make", "--help", "db"}, {"make", "-kl", "--help"}}) {
    Result r = tool("velmo-cdb", args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the beginning is compared, so the help may differ from one command to another.
    EXPECT_EQ(r.out.rfind("usage: velmo-cdb ", 0), 0u) << r.out;
  }
  // "help" as the command is --help.
  Result r = tool("velmo-cdb", {"help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, tool("velmo-cdb", {"--help"}).out);
  r = tool("velmo-dns", {"ip", "--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velmo-dns " VELMO_VERSION "\n");
}

TEST(ToolConventions, BadUsageNamesTheProblemThenTheUsage) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {"velmo-cdb", {"frob"}, "unknown command: frob"},
      {"velmo-dns", {"frob", "x"}, "unknown command: frob"},
      {"velmo-cdb", {"-x"}, "unknown option: -x"},
      {"velmo-dns", {"-x"}, "unknown option: -x"},
      {"velmo-ident", {"-x"}, "unknown option: -x"},
      {"velmo-cdb", {"--frob"}, "unknown option: --frob"},
      {"velmo-dns", {"--frob"}, "unknown option: --frob"},
      {"velmo-ident", {"--frob"}, "unknown option: --frob"},
      {"velmo-ident", {"--help=yes"}, "unknown option: --help=yes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " " + c.args[0]);
    std::string usage = tool(c.name, {"--help"}).out;
    // Keeps the text up to the first blank line and one newline: in "usage: a\n\nmore" the blank
    // line is found at 8, and 9 characters remain. Without a blank line npos + 1 wraps to 0 and
    // usage becomes empty.
    usage = usage.substr(0, usage.find("\n\n") + 1);
    Result r = tool(c.name, c.args);
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out, "");
    // An exact comparison: the problem line comes first, then the usage, and nothing may follow.
    // Of several arguments only the offending one is named, so "frob x" reports frob.
    EXPECT_EQ(r.err, c.name + ": " + c.problem + "\n" + usage);
  }
}

} // namespace
} // namespace velmo::test
