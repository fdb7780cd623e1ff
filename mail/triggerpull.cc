#include "mail/trigger.h"
#include "unix/ndelay.h"
#include "unix/open.h"

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One byte, without SIGPIPE reaching the caller when the queue manager
// closes its end between our open and our write: the signal is held back
// during the write, and one that the write raised is taken back before the
// mask is restored. One that was already pending is left alone.
void poke(int fd) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (sigprocmask(SIG_BLOCK, &pipe, &old) == -1) return;
  bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
  if (write(fd, "", 1) == -1 && !was_pending) {
    timespec none = {0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

void triggerpull(void) {
  int fd = open_write("lock/trigger");
  if (fd == -1) return;
  // Only the queue manager's FIFO is written: a regular file put there, or
  // a link to one, keeps its bytes.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ndelay_on(fd);
    poke(fd);
  }
  close(fd);
}
