#include "netns.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmo::test {

namespace {

[[noreturn]] void give_up(const char *what) {
  std::fprintf(stderr,
               "cannot make a private network for the test: %s: %s\n"
               "the network tests must run as root (they call unshare(CLONE_NEWNET))\n",
               what, std::strerror(errno));
  std::exit(1);
}

void loopback_up() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == -1) give_up("socket");
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  if (ioctl(s, SIOCGIFFLAGS, &ifr) == -1) give_up("SIOCGIFFLAGS lo");
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
  if (ioctl(s, SIOCSIFFLAGS, &ifr) == -1) give_up("SIOCSIFFLAGS lo");
  close(s);
}

class PrivateNetwork : public ::testing::Environment {
public:
  void SetUp() override { enter_private_network(); }
};

[[maybe_unused]] auto *registered = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

} // namespace

void enter_private_network() {
  static bool entered = false;
  if (entered) return;
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) == -1) give_up("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == -1)
    give_up("mount --make-rprivate /");
  loopback_up();
  entered = true;
}

} // namespace velmo::test
