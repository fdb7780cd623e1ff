// Waits under a clock that steps. This program supplies its own
// clock_gettime and gettimeofday, which take the place of the C library's
// in the library: once the moment set in step_at has come (on the
// monotonic clock), the time of day they report is off by step seconds, as
// when a time daemon corrects a large offset or the clock is set by hand.
// The monotonic clock is left as it is, unless refused is set: then it
// fails, as under a sandbox that refuses the call. Its poll wakes at least every 0.1 s,
// as a process that catches signals may, so a wait takes a fresh reading of
// the clock soon after the step. The DNS transport's queries are recorded by
// its own send, which sends nothing.

#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"
#include "net/remoteinfo.h"

#include "peer.h"
#include "support/child.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

double step_at = -1; // when the step comes, in seconds_now(); never while negative
long step = 0;

template <typename F> F real(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool stepped() { return step_at >= 0 && velmo::test::seconds_now() >= step_at; }

bool refused = false;        // clock_gettime fails for the monotonic clock
bool restless = false;       // poll returns after 0.1 s at most
bool queries_silent = false; // the transport's send records instead of sending
std::vector<double> sent_at;

} // namespace

extern "C" int clock_gettime(clockid_t id, timespec *t) {
  static auto next = real<int (*)(clockid_t, timespec *)>("clock_gettime");
  if (refused && id == CLOCK_MONOTONIC) {
    errno = EPERM;
    return -1;
  }
  int r = next(id, t);
  if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) && stepped())
    t->tv_sec += step;
  return r;
}

extern "C" int gettimeofday(timeval *tv, void *tz) {
  static auto next = real<int (*)(timeval *, void *)>("gettimeofday");
  int r = next(tv, tz);
  if (r == 0 && stepped()) tv->tv_sec += step;
  return r;
}

extern "C" int poll(pollfd *fds, nfds_t n, int timeout) {
  static auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
  if (restless && (timeout < 0 || timeout > 100)) timeout = 100;
  return next(fds, n, timeout);
}

// The first two queries go unanswered; the later ones are refused at once,
// so the lookup ends after the waits of its first two rounds (1 and 2
// seconds for one server).
extern "C" ssize_t send(int fd, const void *buf, size_t n, int flags) {
  static auto next = real<ssize_t (*)(int, const void *, size_t, int)>("send");
  if (!queries_silent) return next(fd, buf, n, flags);
  sent_at.push_back(velmo::test::seconds_now());
  if (sent_at.size() == 1) step_at = sent_at[0] + 0.3; // during the first wait
  if (sent_at.size() > 2) {
    errno = ECONNREFUSED;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

namespace velmo::test {
namespace {

const long steps[] = {-3600, 3600};

// The time of day moves by an hour 0.3 s into the first round's wait: the
// round still lasts its second, the next its two, and the lookup gives up
// when they are over. Waits measured on the time of day would last an hour
// (the child is killed after 10 seconds) or end at the step.
TEST(ClockStep, DnsRoundsKeepTheirLength) {
  for (long s : steps) {
    SCOPED_TRACE(s);
    auto r = in_child(
        [s] {
          setenv("VORNEXIP", "127.0.0.53", 1);
          stralloc out = {}, in = {};
          if (!stralloc_copys(&in, "host.example")) return;
          step = s;
          restless = queries_silent = true;
          int rc = dns_ip4(&out, &in);
          int e = errno;
          double end = seconds_now();
          queries_silent = false;
          std::ostringstream o;
          o << rc << ' ' << (rc == -1 ? e : 0) << ' ' << sent_at.size();
          for (double t : sent_at) o << ' ' << t - sent_at[0];
          o << ' ' << end - sent_at[0];
          say(o.str());
        },
        10);
    EXPECT_EQ(r.status, 0) << r.err << "(killed: the wait followed the time of day)";
    if (r.status != 0) continue;
    std::istringstream in(r.out);
    int rc = 0, e = 0;
    std::size_t queries = 0;
    in >> rc >> e >> queries;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(e, error_timeout);
    EXPECT_EQ(queries, 4u) << r.out; // two rounds waited for, two refused
    if (queries != 4) continue;
    double t[5] = {};
    for (double &x : t) in >> x;
    EXPECT_GE(t[1], 0.95) << "the first round ended at the step";
    EXPECT_LE(t[1], 1.8);
    EXPECT_GE(t[2] - t[1], 1.95);
    EXPECT_LE(t[2] - t[1], 2.8);
    EXPECT_LE(t[4] - t[2], 0.5) << "the refused rounds wait for nothing";
  }
}

// An ident server that takes the connection and never answers (a listening
// socket nobody accepts on), and a step of the time of day 0.5 s into the
// 2-second wait: the lookup still ends after its 2 seconds. So it does when
// the monotonic clock cannot be read at all.
TEST(ClockStep, IdentEndsAtItsDeadline) {
  Listener silent("127.0.0.2", 113);
  const struct {
    long step;
    bool refused;
  } cases[] = {{steps[0], false}, {steps[1], false}, {0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    SCOPED_TRACE(c.refused ? "monotonic clock refused" : "");
    auto r = in_child(
        [c] {
          const char remote[4] = {127, 0, 0, 2}, local[4] = {127, 0, 0, 1};
          stralloc answer = {};
          step = c.step;
          restless = true;
          double start = seconds_now();
          step_at = start + 0.5;
          refused = c.refused;
          int rc = remoteinfo(&answer, remote, 6191, local, 23, 2);
          int e = errno;
          refused = false;
          double took = seconds_now() - start;
          step_at = -1;
          alloc_free(answer.data);
          std::ostringstream o;
          o << rc << ' ' << (rc == -1 ? e : 0) << ' ' << took;
          say(o.str());
        },
        10);
    EXPECT_EQ(r.status, 0) << r.err << "(killed: the wait outlived its deadline)";
    if (r.status != 0) continue;
    std::istringstream in(r.out);
    int rc = 0, e = 0;
    double took = 0;
    in >> rc >> e >> took;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(e, error_timeout);
    EXPECT_GE(took, 1.95) << "the wait ended at the step";
    EXPECT_LE(took, 2.8);
  }
}

} // namespace
} // namespace velmo::test
