/*
 * Forks a child, collects what it writes on three pipes until each one ends, then reaps it for its
 * status. The child keeps the report pipe's write end in report_fd, which child_say and child_fd
 * use; outside such a child it is -1 and child_say does nothing.
 */
#include "support/child.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {

namespace {
int report_fd = -1;
}

ChildResult in_child_status(const std::function<int()> &fn, unsigned int timeout_seconds) {
  int out[2], err[2], rep[2];
  if (pipe(out) || pipe(err) || pipe(rep)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == -1) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1], rep[0]}) close(fd);
    report_fd = rep[1];
    alarm(timeout_seconds);
    // _exit runs no atexit handlers and flushes no stdio buffers, so text the runner had buffered
    // at the fork is not written twice.
    _exit(fn());
  }
  // While the parent held a write end, the reads below would never see end of file.
  for (int fd : {out[1], err[1], rep[1]}) close(fd);
  ChildResult r;
  std::string *into[3] = {&r.out, &r.err, &r.report};
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {rep[0], POLLIN, 0}};
  for (int open_fds = 3; open_fds;) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 3; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        into[k]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[k].fd);
        // poll ignores negative descriptors, so an ended pipe no longer wakes the loop.
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto &f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  // A child ended by the alarm gives 128 + 14 = 142.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

void child_say(const std::string &text) {
  if (report_fd == -1) return;
  ssize_t ignored = write(report_fd, text.data(), text.size());
  (void)ignored;
}

int child_fd() { return report_fd; }

void say(const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t w = write(1, text.data() + done, text.size() - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

InDir::InDir(const std::string &dir) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
  if (back_ == -1 || chdir(dir.c_str()) == -1) throw std::runtime_error("chdir " + dir);
}

InDir::~InDir() {
  if (fchdir(back_) == -1) std::terminate();
  close(back_);
}

unsigned int unprivileged_uid() {
  const passwd *pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

void drop_root() {
  if (geteuid() != 0) return;
  gid_t gid = 65534;
  // setuid comes last: without root the process may no longer change its groups.
  if (setgroups(0, nullptr) == -1 || setgid(gid) == -1 || setuid(unprivileged_uid()) == -1)
    _exit(125);
}

} // namespace velmo::test
