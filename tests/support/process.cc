/*
 * Runs a program with its standard descriptors on pipes, and adds helpers for finding programs,
 * temporary directories and whole files. run prepares the argument and environment arrays, forks,
 * hands over the input, collects both outputs until they end or time runs out, and then reaps the
 * child. system_program searches the absolute PATH entries before a fixed list of folders, and
 * takes the hint in its exception from package_of.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace velmo::test {

namespace {

void drain(int fd, std::string &into) {
  char buf[4096];
  ssize_t r = read(fd, buf, sizeof buf);
  if (r > 0) into.append(buf, static_cast<size_t>(r));
}

} // namespace

Result run(const std::vector<std::string> &argv, const RunOptions &opts) {
  // Everything the child needs is made before the fork: a child of a
  // process with threads may only move descriptors and exec, or it can
  // hang on a lock another thread held at the fork.
  std::vector<char *> args;
  // These pointers borrow the strings of argv, as envp borrows those of environ and opts.env, so
  // none of them may change before the exec.
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // Each NAME=VALUE of opts.env replaces NAME; a bare NAME removes it.
  std::vector<std::string> names;
  // The '=' belongs to the compared prefix: "TZ=" matches TZ=UTC but not TZDIR=/x. For a bare
  // NAME, find gives npos and substr keeps the whole entry.
  for (const auto &e : opts.env) names.push_back(e.substr(0, e.find('=')) + "=");
  std::vector<char *> envp;
  for (char **e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto &n : names) replaced = replaced || std::strncmp(*e, n.c_str(), n.size()) == 0;
    if (!replaced) envp.push_back(*e);
  }
  for (const auto &e : opts.env)
    if (e.find('=') != std::string::npos) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == -1) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (opts.close_stdout) close(1);
    // The file takes the pipe's place on descriptor 1, so r.out stays empty. It is opened before
    // the chdir, so a relative stdout_path counts from the caller's directory, not from opts.cwd.
    if (!opts.stdout_path.empty()) {
      int fd = open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd == -1 || dup2(fd, 1) == -1) _exit(126);
      close(fd);
    }
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) == -1) _exit(126);
    // execve does not search the PATH, so argv[0] must be a path; a relative one counts from
    // opts.cwd when that is set.
    execve(args[0], args.data(), envp.data());
    // 127 tells of a failed exec, 126 of a failed step before it.
    _exit(127);
  }
  // The parent gives up the child's ends; holding a write end here would keep out and err from
  // ever reaching end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // With SIGPIPE ignored, writing to a child that has already closed its input gives an error
  // instead of ending the test program.
  signal(SIGPIPE, SIG_IGN);
  if (!opts.input.empty()) {
    ssize_t ignored = write(in[1], opts.input.data(), opts.input.size());
    (void)ignored;
  }
  // Closed even when there was no input, so that a child reading descriptor 0 sees its end.
  close(in[1]);
  Result r;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds) {
    // The limit of 1000 ms brings the loop round to the time check even when the child writes
    // nothing.
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (auto &p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
      std::string &into = (&p == &fds[0]) ? r.out : r.err;
      char buf[4096];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
      } else {
        close(p.fd);
        p.fd = -1;
        --open_fds;
      }
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Only whole seconds are compared: with a timeout of 60 and a start at 10.9, the kill comes at
    // the first check from 71.0 on.
    if (now.tv_sec - start.tv_sec > static_cast<time_t>(opts.timeout_seconds)) {
      kill(pid, SIGKILL);
      break;
    }
  }
  for (auto &p : fds)
    if (p.fd >= 0) {
      drain(p.fd, &p == &fds[0] ? r.out : r.err);
      close(p.fd);
    }
  int status;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  // A child killed at the timeout gives 128 + 9 = 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string program(const std::string &name) { return std::string(VELMO_BIN) + "/" + name; }

std::string package_of(const std::string &name) {
  static const std::map<std::string, std::string> packages = {
      {"nft", "nftables"},
      {"ip", "iproute2"},
      {"dnsmasq", "dnsmasq-base"},
      {"oidentd", "oidentd"},
      {"dig", "bind9-dnsutils"},
      {"delv", "bind9-dnsutils"},
      {"named", "bind9"},
      {"named-checkconf", "bind9-utils"},
      {"named-checkzone", "bind9-utils"},
      {"rndc", "bind9-utils"},
      {"unbound", "unbound"},
      {"unbound-control", "unbound"},
      {"unbound-checkconf", "unbound"},
      {"ldns-keygen", "ldnsutils"},
      {"ldns-signzone", "ldnsutils"},
      {"openssl", "openssl"},
      {"valgrind", "valgrind"},
      {"mandoc", "mandoc"},
      {"perl", "perl-base"},
      {"setpriv", "util-linux"},
      {"unshare", "util-linux"},
      {"clang", "clang"},
      {"clang++", "clang"},
  };
  auto p = packages.find(name);
  return p == packages.end() ? "" : p->second;
}

std::string system_program(const std::string &name) {
  std::vector<std::string> dirs;
  const char *path = std::getenv("PATH");
  for (std::string rest = path ? path : ""; !rest.empty();) {
    std::size_t colon = rest.find(':');
    // Without a colon, substr takes all that is left. Empty and relative entries are dropped,
    // since they would depend on the current directory: "relative:/usr/bin" adds only /usr/bin.
    std::string dir = rest.substr(0, colon);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  for (const char *dir :
       {"/usr/local/sbin", "/usr/sbin", "/sbin", "/usr/local/bin", "/usr/bin", "/bin"})
    dirs.push_back(dir);
  for (const auto &dir : dirs) {
    std::string file = dir + "/" + name;
    struct stat st;
    // The check for a regular file matters because access with X_OK also succeeds on a directory
    // that may be searched.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return file;
  }
  std::string package = package_of(name);
  throw std::runtime_error(
      name + " is not installed (looked in the PATH and the sbin and bin folders)" +
      (package.empty() ? std::string()
                       : "; it comes with the Debian package " + package +
                             ", which `make check` installs (apt-get install " + package + ")"));
}

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/velmo-test.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy ending in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // chmod goes first because an ordinary user cannot empty a directory that a test left without
  // write or search permission.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  int ignored = std::system(cmd.c_str());
  (void)ignored;
}

void write_file(const std::string &path, const std::string &content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, not an exception.
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

} // namespace velmo::test
