/*
 * Runs 16 processes at once against one timeout table and checks that no update is lost. Each
 * forked child waits on a pipe, then mixes timeouts, clears and lookups on its own address and on
 * shared ones. The children take their time from one clock in shared memory. Once they have
 * exited, the parent parses the table and compares its counts with those worked out from the same
 * helper functions.
 */
#include "mail/tcpto.h"

#include "support/child.h"
#include "clock_wrap.h"
#include "support/process.h"
#include "tcpto_table.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace velmo::test;

constexpr int processes = 16;
constexpr int rounds = 3;

std::string own(int p) { return ip4(192, 0, 2, p + 1); }
std::string shared(int j) { return ip4(198, 51, 100, j + 1); }
// Ranges from 1 to 9: process 8 gives 9 and process 9 starts again at 1. That stays under 10,
// where tcpto_test.cc expects counts to stop.
int own_timeouts(int p) { return 1 + p % 9; }
// Shared address j gets two timeouts from each process p with p % 4 == j.
constexpr int shared_count = 2 * processes / 4;

// One delivery process: rounds of timeouts on its own address, cleared by a
// success between rounds, mixed with timeouts on shared addresses and with
// lookups that only read.
void deliver(int p) {
  const std::string mine = own(p), theirs = shared(p % 4);
  auto shared_timeout = [&] {
    tcpto(theirs.data());
    tcpto_err(theirs.data(), 1);
  };
  for (int round = 0; round < rounds; ++round) {
    // Two calls, in this round only; four processes use each shared address, so it ends at 8.
    if (round == 1) shared_timeout();
    for (int k = 0; k < own_timeouts(p); ++k) {
      tcpto(mine.data());
      tcpto_err(mine.data(), 1);
      tcpto(own((p + k) % processes).data());
    }
    if (round == 1) shared_timeout();
    // The last round is not cleared, so its timeouts are the final count.
    if (round + 1 < rounds) {
      tcpto(mine.data());
      tcpto_err(mine.data(), 0);
    }
  }
}

TEST(TcptoStress, SixteenProcessesKeepEveryCount) {
  // MAP_SHARED keeps the clock common after fork; a private mapping would give each child its own.
  auto *clock = static_cast<std::atomic<long> *>(mmap(nullptr, sizeof(std::atomic<long>),
                                                      PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(clock, MAP_FAILED);
  for (int run = 0; run < 5; ++run) {
    TempDir home;
    mkdir((home / "queue").c_str(), 0755);
    mkdir((home / "queue/lock").c_str(), 0755);
    // 64 free records for 20 addresses, so none has to be replaced.
    write_file(home / "queue/lock/tcpto", std::string(1024, '\0'));
    const long start = 1700000000;
    new (clock) std::atomic<long>(start);

    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; ++p) {
      pid_t pid = fork();
      ASSERT_NE(pid, -1);
      if (pid == 0) {
        close(go[1]);
        char c;
        // Returns 0 only when every write end is closed, so each child closes its own copy first.
        if (read(go[0], &c, 1) != 0 || chdir(home.path().c_str()) == -1) _exit(3);
        alarm(60);
        shared_clock = clock;
        deliver(p);
        // _exit runs no destructors, so the child leaves `home` to the parent.
        _exit(0);
      }
      pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]); // all start together
    for (pid_t pid : pids) {
      int status;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a delivery process failed";
    }

    std::string file = read_file(home / "queue/lock/tcpto");
    ASSERT_EQ(file.size(), 1024u);
    std::map<std::string, int> count;
    for (const TcptoRecord &r : records(file)) {
      EXPECT_EQ(r.reserved, std::string(7, '\0'));
      if (r.count == 0) continue;
      EXPECT_EQ(count.count(r.ip), 0u) << "an address counted twice";
      count[r.ip] = r.count;
      // Every time came whole from the shared clock.
      EXPECT_GT(r.when, static_cast<uint32_t>(start));
      EXPECT_LE(r.when, static_cast<uint32_t>(clock->load()));
      EXPECT_EQ((r.when - static_cast<uint32_t>(start)) % clock_step, 0u);
    }
    std::map<std::string, int> want;
    for (int p = 0; p < processes; ++p) want[own(p)] = own_timeouts(p);
    for (int j = 0; j < 4; ++j) want[shared(j)] = shared_count;
    EXPECT_EQ(count, want) << "run " << run;
  }
  munmap(clock, sizeof(std::atomic<long>));
}

} // namespace
