/*
 * Forks a child to run the body and collects what it writes to a pipe until end of file, then its
 * exit status.
 */
#include "child.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {

namespace {
int report_fd = -1;
}

void child_say(const std::string &text) {
  if (report_fd == -1) return;
  ssize_t ignored = write(report_fd, text.data(), text.size());
  (void)ignored;
}

int child_fd() { return report_fd; }

ChildResult in_child(const std::function<void()> &body) {
  int p[2];
  ChildResult r;
  if (pipe(p)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    report_fd = p[1];
    body();
    _exit(0);
  }
  // While the parent held this write end, read would never return 0 and the loop would not finish.
  close(p[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) != 0) {
    if (n > 0)
      r.report.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(p[0]);
  int ws = 0;
  while (waitpid(pid, &ws, 0) == -1 && errno == EINTR) {
  }
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

} // namespace velmo::test
