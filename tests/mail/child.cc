/*
 * Runs a function in a forked child and collects its output and exit status, with helpers for
 * writing, changing directory and giving up root.
 */
#include "child.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {

ChildResult in_child(const std::function<int()> &fn, unsigned int timeout_seconds) {
  int out[2], err[2];
  if (pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == -1) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child's spare copies are closed, so the pipes end when descriptors 1 and 2 do.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    alarm(timeout_seconds);
    _exit(fn());
  }
  // While the parent held these write ends, its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  ChildResult r;
  // Both pipes are polled together, since a child blocked on one full pipe would never finish the
  // other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open_fds = 2; open_fds;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k ? r.err : r.out).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  int status;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  // A signal gives 128 plus its number, so a child ended by the alarm shows 128 + SIGALRM.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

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
  // Later code would run in the wrong directory, so failing to return ends the program.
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
  // The user id goes last, because without root the groups could no longer be changed.
  if (setgroups(0, nullptr) == -1 || setgid(gid) == -1 || setuid(unprivileged_uid()) == -1)
    _exit(125);
}

} // namespace velmo::test
