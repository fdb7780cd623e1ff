/*
 * Checks the signal and wait functions in child processes, because handlers, masks and timers
 * belong to the whole process and one case is meant to die of its signal. Handlers are installed
 * through the library, then examined by asking the system (blocked, handler_of) or by raising
 * signals and reading caught, which count increments. Failed checks surface in the parent through
 * the child's report, and in some tests its exit status is compared as well.
 */
#include "support/child.h"
#include "error/error.h"
#include "unix/sig.h"
#include "unix/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

using velmo::test::in_child;

// volatile sig_atomic_t is what a handler may write and the interrupted code may read. It is still
// 0 at the start of each child, since the parent never runs count.
volatile sig_atomic_t caught = 0;
void count(int) { caught = caught + 1; }

bool blocked(int sig) {
  sigset_t now;
  // With a null set nothing is blocked; the call only reads the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig);
}

sighandler_t handler_of(int sig) {
  struct sigaction sa;
  // A null new action leaves the handler in place and only reads it.
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

// One shot of SIGALRM, as the interval stays zero. ms must be below 1000, because tv_usec has to
// stay under a million: 50 gives 50000.
void timer_ms(int ms) {
  struct itimerval it = {};
  it.it_value.tv_usec = ms * 1000;
  setitimer(ITIMER_REAL, &it, nullptr);
}

TEST(Sig, AlarmInterruptsReadEveryTime) {
  auto r = in_child([] {
    sig_alarmcatch(count);
    int p[2];
    CHILD_EXPECT(pipe(p) == 0);
    char c;
    // The second round shows that the handler is still installed after its first delivery. The
    // child holds the pipe's write end open, so read cannot see end of file; only the interruption
    // ends it.
    for (int i = 1; i <= 2; ++i) {
      timer_ms(50);
      errno = 0;
      CHILD_EXPECT(read(p[0], &c, 1) == -1); // nothing ever arrives
      CHILD_EXPECT(errno == error_intr);
      CHILD_EXPECT(caught == i);
    }
  });
  EXPECT_EQ(r.report, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Sig, CatchInstallsWithoutRestartOrReset) {
  auto r = in_child([] {
    sig_catch(SIGUSR1, count);
    struct sigaction sa;
    sigaction(SIGUSR1, nullptr, &sa);
    CHILD_EXPECT(sa.sa_handler == count);
    // SA_RESTART would resume an interrupted read, and SA_RESETHAND would let the second raise
    // below end the child.
    CHILD_EXPECT((sa.sa_flags & (SA_RESTART | SA_RESETHAND | SA_NODEFER)) == 0);
    raise(SIGUSR1);
    raise(SIGUSR1);
    CHILD_EXPECT(caught == 2);
  });
  EXPECT_EQ(r.report, "");
}

TEST(Sig, PipeIgnoreAndDefault) {
  auto ignored = in_child([] {
    sig_pipeignore();
    int p[2];
    CHILD_EXPECT(pipe(p) == 0);
    // With its only reader gone, a write raises SIGPIPE; when that is ignored, the write fails
    // with EPIPE instead.
    close(p[0]);
    CHILD_EXPECT(write(p[1], "x", 1) == -1);
    CHILD_EXPECT(errno == error_pipe);
  });
  EXPECT_EQ(ignored.report, "");
  EXPECT_EQ(ignored.status, 0);
  auto dead = in_child([] {
    sig_pipeignore();
    sig_pipedefault();
    int p[2];
    if (pipe(p)) return;
    close(p[0]);
    ssize_t ignored_result = write(p[1], "x", 1);
    (void)ignored_result;
  });
  // Death by a signal shows up as 128 plus its number. The child ignored SIGPIPE first, so this
  // also proves that the default came back.
  EXPECT_EQ(dead.status, 128 + SIGPIPE);
}

TEST(Sig, FamiliesActOnTheirSignal) {
  struct Family {
    int sig;
    void (*block)();
    void (*unblock)();
    void (*catcher)(sig_handler);
    void (*deflt)();
  } families[] = {
      {SIGALRM, sig_alarmblock, sig_alarmunblock, sig_alarmcatch, sig_alarmdefault},
      {SIGHUP, sig_hangupblock, sig_hangupunblock, sig_hangupcatch, sig_hangupdefault},
      {SIGTERM, sig_termblock, sig_termunblock, sig_termcatch, sig_termdefault},
      {SIGCHLD, sig_childblock, sig_childunblock, sig_childcatch, sig_childdefault},
  };
  for (const auto &f : families) {
    auto r = in_child([&f] {
      f.block();
      f.block();
      CHILD_EXPECT(blocked(f.sig));
      // Blocking one signal must leave others alone. SIGTERM is the one probed, except in its own
      // family, where SIGHUP stands in.
      CHILD_EXPECT(!blocked(f.sig == SIGTERM ? SIGHUP : SIGTERM));
      f.unblock(); // a set, not a counter
      CHILD_EXPECT(!blocked(f.sig));
      f.catcher(count);
      CHILD_EXPECT(handler_of(f.sig) == count);
      f.deflt();
      CHILD_EXPECT(handler_of(f.sig) == SIG_DFL);
    });
    EXPECT_EQ(r.report, "") << "signal " << f.sig;
  }
  auto pipe = in_child([] {
    sig_pipeignore();
    CHILD_EXPECT(handler_of(SIGPIPE) == SIG_IGN);
    sig_pipedefault();
    CHILD_EXPECT(handler_of(SIGPIPE) == SIG_DFL);
  });
  EXPECT_EQ(pipe.report, "");
}

TEST(Sig, UnblockAndBlocknone) {
  auto r = in_child([] {
    sig_childblock();
    sig_childunblock();
    CHILD_EXPECT(!blocked(SIGCHLD));
    sig_childunblock(); // unblocking an unblocked signal leaves it so
    CHILD_EXPECT(!blocked(SIGCHLD));
    sigset_t some;
    sigemptyset(&some);
    sigaddset(&some, SIGUSR1);
    sigaddset(&some, SIGTERM);
    // Blocked directly, so that sig_blocknone must clear the whole mask and not just signals the
    // library blocked.
    sigprocmask(SIG_BLOCK, &some, nullptr);
    sig_blocknone();
    CHILD_EXPECT(!blocked(SIGUSR1));
    CHILD_EXPECT(!blocked(SIGTERM));
  });
  EXPECT_EQ(r.report, "");
}

TEST(Sig, MiscIgnoreAndBugCatch) {
  auto r = in_child([] {
    sig_catch(SIGTERM, count);
    sig_miscignore();
    for (int s : {SIGVTALRM, SIGPROF, SIGQUIT, SIGINT, SIGHUP, SIGXCPU, SIGXFSZ})
      CHILD_EXPECT(handler_of(s) == SIG_IGN);
    // SIGTERM is not among the ignored signals, so the handler installed beforehand has to
    // survive.
    CHILD_EXPECT(handler_of(SIGTERM) == count);
    for (int s : {SIGALRM, SIGCHLD, SIGPIPE}) CHILD_EXPECT(handler_of(s) == SIG_DFL);
    // The kernel agrees: none of them ends the process now.
    for (int s : {SIGVTALRM, SIGPROF, SIGQUIT, SIGINT, SIGHUP, SIGXCPU, SIGXFSZ}) raise(s);
    sig_bugcatch(count);
    for (int s : {SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS})
      CHILD_EXPECT(handler_of(s) == count);
    caught = 0;
    // raise returns once the handler has run, even for SIGSEGV. A real fault would repeat the
    // failing instruction, and abort would end the process despite the handler.
    for (int s : {SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS}) raise(s);
    CHILD_EXPECT(caught == 6);
  });
  EXPECT_EQ(r.report, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Sig, PauseWaitsForAHandler) {
  auto r = in_child([] {
    // A signal that arrived while blocked is delivered as the wait starts.
    sig_termcatch(count);
    // Blocking first keeps the signal pending until sig_pause opens the mask, so it cannot slip by
    // before the wait begins.
    sig_termblock();
    raise(SIGTERM);
    CHILD_EXPECT(caught == 0);
    sig_pause();
    CHILD_EXPECT(caught == 1);
    CHILD_EXPECT(blocked(SIGTERM)); // the mask is restored
  });
  EXPECT_EQ(r.report, "");
  auto timed = in_child([] {
    sig_alarmcatch(count);
    timer_ms(50);
    sig_pause();
    CHILD_EXPECT(caught == 1);
  });
  EXPECT_EQ(timed.report, "");
  EXPECT_EQ(timed.status, 0);
}

TEST(Wait, PidAndNohang) {
  auto r = in_child([] {
    int status = 0;
    CHILD_EXPECT(wait_nohang(&status) == -1); // no children at all
    int done = fork();
    if (done == 0) _exit(7);
    int p[2];
    CHILD_EXPECT(pipe(p) == 0);
    int running = fork();
    if (running == 0) {
      // The child must drop its own copy of the write end, or its read would never see end of
      // file.
      close(p[1]);
      char c;
      ssize_t ignored = read(p[0], &c, 1); // runs until told
      (void)ignored;
      _exit(9);
    }
    close(p[0]);
    CHILD_EXPECT(wait_pid(&status, done) == done); // already ended: at once
    CHILD_EXPECT(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // One child is still running, so the answer is 0, not the -1 for having no children.
    CHILD_EXPECT(wait_nohang(&status) == 0);
    // Closes the last write end: the read in the child returns and it exits with 9.
    close(p[1]);
    CHILD_EXPECT(wait_pid(&status, running) == running);
    CHILD_EXPECT(WEXITSTATUS(status) == 9);
    // The child has already been reaped, so there is nothing left to wait for.
    CHILD_EXPECT(wait_pid(&status, running) == -1);
    CHILD_EXPECT(errno == ECHILD);
  });
  EXPECT_EQ(r.report, "");
}

TEST(Wait, NohangReapsAnEndedChild) {
  auto r = in_child([] {
    int pid = fork();
    if (pid == 0) _exit(3);
    int status = 0, got = 0;
    // The child ends on its own time; poll, boundedly, until it is reaped.
    for (int i = 0; i < 500 && got == 0; ++i) {
      // 0 means not ended yet. 500 tries, 10 ms apart, allow about five seconds.
      got = wait_nohang(&status);
      if (got == 0) usleep(10000);
    }
    CHILD_EXPECT(got == pid);
    CHILD_EXPECT(WEXITSTATUS(status) == 3);
  });
  EXPECT_EQ(r.report, "");
}

TEST(Wait, PidRetriesInterruptedWaits) {
  auto r = in_child([] {
    sig_alarmcatch(count);
    int pid = fork();
    if (pid == 0) {
      usleep(300000);
      _exit(5);
    }
    // The alarm fires at 50 ms, well before the child ends at about 300 ms, so it lands in the
    // middle of the wait. A wait_pid that gave up on EINTR would return -1 here.
    timer_ms(50);
    int status = 0;
    CHILD_EXPECT(wait_pid(&status, pid) == pid);
    CHILD_EXPECT(caught == 1); // the wait was interrupted and repeated
    CHILD_EXPECT(WEXITSTATUS(status) == 5);
  });
  EXPECT_EQ(r.report, "");
}

} // namespace
