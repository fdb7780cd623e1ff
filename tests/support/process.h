#ifndef VELMO_TESTS_SUPPORT_PROCESS_H
#define VELMO_TESTS_SUPPORT_PROCESS_H

// Running programs as real processes and reading what they did.

#include <string>
#include <vector>

namespace velmo::test {

struct Result {
  int status = -1; // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;                 // bytes on standard input
  bool close_stdout = false;         // start with descriptor 1 closed
  std::string stdout_path;           // send descriptor 1 to this file (/dev/full, ...)
  std::vector<std::string> env;      // extra NAME=VALUE entries
  std::string cwd;                   // working directory
  unsigned int timeout_seconds = 60; // the child is killed after this long
};

Result run(const std::vector<std::string> &argv, const RunOptions &opts = {});

// Path of a built program of this tree (install/ or tools/).
std::string program(const std::string &name);

// Path of a program of the system the tests run (nft, ip, dnsmasq, oidentd,
// unbound, named, openssl, valgrind, ...): the first executable of that name
// in the PATH, then in the sbin and bin folders, which an ordinary user's
// PATH often lacks. When there is none, throws std::runtime_error naming the
// program and the Debian package that brings it.
std::string system_program(const std::string &name);
// The Debian package that brings a system program, as that message names it.
std::string package_of(const std::string &name);

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void write_file(const std::string &path, const std::string &content);
std::string read_file(const std::string &path);

} // namespace velmo::test

#endif
