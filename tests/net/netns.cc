#include "netns.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmo::test {

namespace {

[[noreturn]] void give_up(const char *what) {
  std::fprintf(stderr,
               "cannot make a private network for the test: %s: %s\n"
               "the network tests need root or unprivileged user namespaces "
               "(sysctl user.max_user_namespaces above 0)\n",
               what, std::strerror(errno));
  std::exit(1);
}

void put(const char *path, const std::string &text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd == -1) give_up(path);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) give_up(path);
  close(fd);
}

// Without root, the namespaces come inside a user namespace of our own,
// where this process keeps its uid and gid and gains the capabilities that
// govern the new network. Programs it starts lose those capabilities, so
// low ports are opened to every user of this network (the ident server
// listens on 113).
void unprivileged_namespaces() {
  std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) == -1) give_up("unshare");
  put("/proc/self/setgroups", "deny");
  put("/proc/self/uid_map", uid + " " + uid + " 1");
  put("/proc/self/gid_map", gid + " " + gid + " 1");
}

// Programs the tests start to configure the network (nft) need its
// capabilities too; as they run under our own uid they would lose them at
// exec, so every capability is made ambient.
void keep_capabilities_across_exec() {
  __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct d[2] = {};
  if (syscall(SYS_capget, &h, d) == -1) give_up("capget");
  for (auto &half : d) half.inheritable = half.permitted;
  if (syscall(SYS_capset, &h, d) == -1) give_up("capset");
  for (int c = 0; c <= CAP_LAST_CAP; ++c) prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, c, 0, 0);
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
  bool root = geteuid() == 0;
  if (!root)
    unprivileged_namespaces();
  else if (unshare(CLONE_NEWNET | CLONE_NEWNS) == -1)
    give_up("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == -1)
    give_up("mount --make-rprivate /");
  loopback_up();
  if (!root) {
    put("/proc/sys/net/ipv4/ip_unprivileged_port_start", "0");
    keep_capabilities_across_exec();
  }
  entered = true;
}

} // namespace velmo::test
