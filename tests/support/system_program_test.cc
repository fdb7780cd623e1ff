// System programs are found where Debian puts them, whatever the PATH of
// the user who runs the tests: an ordinary account's lacks the sbin folders.

#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using velmo::test::system_program;

class WithPath {
public:
  explicit WithPath(const char *path) {
    const char *old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (path)
      setenv("PATH", path, 1);
    else
      unsetenv("PATH");
  }
  ~WithPath() {
    if (had_)
      setenv("PATH", old_.c_str(), 1);
    else
      unsetenv("PATH");
  }

private:
  bool had_;
  std::string old_;
};

TEST(SystemProgram, FoundInTheSbinFoldersWhateverThePath) {
  velmo::test::TempDir dir;
  velmo::test::write_file(dir / "ip", "#!/bin/sh\n");
  chmod((dir / "ip").c_str(), 0755);
  velmo::test::write_file(dir / "nft", "not a program\n"); // not executable
  struct Case {
    const char *path; // null: no PATH at all
    const char *name;
    std::string found; // empty: any executable of that name outside dir
  } cases[] = {
      {"/usr/bin:/bin", "nft", ""},
      {"/nonexistent", "dnsmasq", ""},
      {nullptr, "ip", ""},
      {"", "dig", ""},
      {"relative:/usr/bin", "sh", ""},
      // The PATH comes first; a file that cannot be run is passed over.
      {dir.path().c_str(), "ip", dir / "ip"},
      {dir.path().c_str(), "nft", ""},
  };
  for (const auto &c : cases) {
    WithPath with(c.path);
    std::string p = system_program(c.name);
    SCOPED_TRACE(std::string(c.path ? c.path : "(no PATH)") + ": " + c.name + " at " + p);
    if (!c.found.empty()) {
      EXPECT_EQ(p, c.found);
      continue;
    }
    EXPECT_EQ(p.rfind(dir.path(), 0), std::string::npos);
    EXPECT_EQ(p[0], '/');
    EXPECT_EQ(p.substr(p.rfind('/') + 1), c.name);
    EXPECT_EQ(access(p.c_str(), X_OK), 0);
  }
}

TEST(SystemProgram, MissingOneIsNamedWithItsPackage) {
  WithPath with("/nonexistent");
  try {
    system_program("velmo-no-such-program");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("velmo-no-such-program is not installed"),
              std::string::npos)
        << e.what();
  }
  struct Case {
    const char *name, *package;
  } cases[] = {
      {"named", "bind9"},     {"unbound-control", "unbound"}, {"ldns-signzone", "ldnsutils"},
      {"nft", "nftables"},    {"dnsmasq", "dnsmasq-base"},    {"valgrind", "valgrind"},
      {"openssl", "openssl"}, {"oidentd", "oidentd"},         {"velmo-no-such-program", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(velmo::test::package_of(c.name), c.package) << c.name;
}

} // namespace
