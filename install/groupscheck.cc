#include <grp.h>
#include <unistd.h>

// Probes with two 16-bit zeros: where a group ID is 32 bits wide they read
// as one group 0, which is what the probe asks for either way.
int main() {
  alignas(gid_t) unsigned short groups[2] = {0, 0};
  gid_t *list = reinterpret_cast<gid_t *>(groups);
  if (getgroups(1, list) != 0) _exit(0);
  if (setgroups(1, list) == -1) _exit(1);
  _exit(0);
}
