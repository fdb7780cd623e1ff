/*
 * Checks which socket options the library asks for and how it carries on when the system refuses
 * them. Calls to setsockopt pass through the wrapper, which appends to options and then, while
 * refusals is above zero, fails instead of reaching the kernel. A test sets refusals, makes a
 * library call and compares the recorded list. Both variables are global, so SetUp resets them,
 * and tests clear options between steps.
 */
#include "net/socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// The library's calls to setsockopt land here (-Wl,--wrap=setsockopt):
// each is recorded and then refused or handed to the system as told.
extern "C" int __real_setsockopt(int s, int level, int name, const void *value, socklen_t len);

namespace {
struct Option {
  int level, name;
  bool has_value;
  int value;
  socklen_t len;
  bool operator==(const Option &) const = default;
};
std::vector<Option> options;
int refusals = 0; // the next this many calls fail with ENOBUFS
} // namespace

extern "C" int __wrap_setsockopt(int s, int level, int name, const void *value, socklen_t len) {
  // The value is read only when it is present and int-sized; otherwise 0 is recorded, and
  // has_value tells a null pointer from a real zero.
  int v = value && len == sizeof(int) ? *static_cast<const int *>(value) : 0;
  // Recorded before the refusal, so failed attempts appear in the list as well.
  options.push_back({level, name, value != nullptr, v, len});
  if (refusals) {
    --refusals;
    errno = ENOBUFS;
    return -1;
  }
  return __real_setsockopt(s, level, name, value, len);
}

namespace {

class Sockopt : public ::testing::Test {
protected:
  void SetUp() override {
    options.clear();
    refusals = 0;
    s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
  }
  void TearDown() override { close(s); }
  std::vector<int> sizes() const {
    std::vector<int> v;
    for (const auto &o : options) {
      EXPECT_EQ(o.level, SOL_SOCKET);
      EXPECT_EQ(o.name, SO_RCVBUF);
      EXPECT_EQ(o.len, 4u);
      v.push_back(o.value);
    }
    return v;
  }
  int s = -1;
};

TEST_F(Sockopt, ReserveStepsDownBy32ndsUntilAccepted) {
  socket_tryreservein(s, 1023);
  EXPECT_TRUE(options.empty());

  // After a refused 1024 the next size would be 1024 - 32 = 992, below the minimum, so a single
  // request is expected.
  refusals = 1;
  socket_tryreservein(s, 1024);
  EXPECT_EQ(sizes(), std::vector<int>{1024});

  options.clear();
  socket_tryreservein(s, 65536);
  EXPECT_EQ(sizes(), std::vector<int>{65536});

  options.clear();
  // Three refusals give four requests: 65536 - 2048 = 63488, minus 1984 = 61504, minus 1922 =
  // 59582, which is let through.
  refusals = 3;
  socket_tryreservein(s, 65536);
  EXPECT_EQ(sizes(), (std::vector<int>{65536, 63488, 61504, 59582}));
}

TEST_F(Sockopt, ReserveGivesUpBelow1024) {
  // Far more refusals than there are steps, so the descent runs to its end.
  refusals = 1 << 30;
  socket_tryreservein(s, 65536);
  // Each request a 32nd smaller (rounded down) than the last, from 65536 to
  // the last one not below 1024, written out.
  const std::vector<int> want = {
      65536, 63488, 61504, 59582, 57721, 55918, 54171, 52479, 50840, 49252, 47713, 46222,
      44778, 43379, 42024, 40711, 39439, 38207, 37014, 35858, 34738, 33653, 32602, 31584,
      30597, 29641, 28715, 27818, 26949, 26107, 25292, 24502, 23737, 22996, 22278, 21582,
      20908, 20255, 19623, 19010, 18416, 17841, 17284, 16744, 16221, 15715, 15224, 14749,
      14289, 13843, 13411, 12992, 12586, 12193, 11812, 11443, 11086, 10740, 10405, 10080,
      9765,  9460,  9165,  8879,  8602,  8334,  8074,  7822,  7578,  7342,  7113,  6891,
      6676,  6468,  6266,  6071,  5882,  5699,  5521,  5349,  5182,  5021,  4865,  4713,
      4566,  4424,  4286,  4153,  4024,  3899,  3778,  3660,  3546,  3436,  3329,  3225,
      3125,  3028,  2934,  2843,  2755,  2669,  2586,  2506,  2428,  2353,  2280,  2209,
      2140,  2074,  2010,  1948,  1888,  1829,  1772,  1717,  1664,  1612,  1562,  1514,
      1467,  1422,  1378,  1335,  1294,  1254,  1215,  1178,  1142,  1107,  1073,  1040};
  std::vector<int> got = sizes();
  EXPECT_EQ(got, want);
  ASSERT_GE(got.size(), 6u);
  // Pins the rounding: 59582 >> 5 is 1861, leaving 57721, whereas 31/32 of 59582 rounded down
  // would be 57720.
  EXPECT_EQ(got[4], 57721);
  EXPECT_EQ(got[5], 55918);
  EXPECT_GE(got.back(), 1024);
  // The last request is 1040; one more step would give 1040 - 32 = 1008.
  EXPECT_LT(got.back() - (got.back() >> 5), 1024);

  options.clear();
  socket_tryreservein(s, 0);
  socket_tryreservein(s, -5);
  EXPECT_TRUE(options.empty());
}

TEST_F(Sockopt, ReuseIsAskedForAndBindGoesOnWithoutIt) {
  const char loopback[4] = {127, 0, 0, 1};
  // The one refusal falls on SO_REUSEADDR. The bind must still succeed, and the nonzero port read
  // back below proves that it took place.
  refusals = 1;
  EXPECT_EQ(socket_bind4_reuse(s, loopback, 0), 0);
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0], (Option{SOL_SOCKET, SO_REUSEADDR, true, 1, 4}));
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
  EXPECT_NE(sa.sin_port, 0);
}

TEST_F(Sockopt, NoDelayAndOptionsKill) {
  // The fixture's s is a datagram socket, and TCP_NODELAY needs a TCP one.
  int t = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(socket_tcpnodelay(t), 0);
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0], (Option{IPPROTO_TCP, 1, true, 1, 4}));

  options.clear();
  int result = socket_ipoptionskill(t);
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0], (Option{IPPROTO_IP, 1, false, 0, 0}));
  // The system's own answer is handed back unchanged.
  errno = 0;
  // Whether the kernel accepts this is not assumed: the same request is made directly, past the
  // recorder, and the two results must agree.
  EXPECT_EQ(result, __real_setsockopt(t, IPPROTO_IP, 1, nullptr, 0));
  close(t);
}

} // namespace
