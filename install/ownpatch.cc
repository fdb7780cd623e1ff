// Writes the numeric IDs of the system's groups and accounts into an
// existing file, four bytes each, least significant first, at the offsets
// given on the command line. Missing groups and accounts (except root) are
// created by the outside programs "add-group" and "add-account", found in
// the current directory; only a second lookup judges whether that worked.

#include "base/scan.h"
#include "error/strerr.h"
#include "unix/open.h"
#include "unix/seek.h"
#include "unix/wait.h"

#include <grp.h>
#include <limits>
#include <sys/types.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char *fatal = "ownpatch: fatal: ";

struct Entry {
  bool group;
  const char *name;
  int arg;                 // the first of four offset arguments
  const char *create_with; // group handed to add-account; null: never created
  const char *home;
};

// In processing order: groups first, since accounts are created in them.
constexpr Entry entries[] = {
    {true, "velmo", 34, nullptr, nullptr},
    {true, "nofiles", 38, nullptr, nullptr},
    {false, "root", 14, nullptr, nullptr},
    {false, "velmod", 6, "nofiles", "/var/velmo"},
    {false, "velmol", 10, "nofiles", "/var/velmo"},
    {false, "velmop", 18, "nofiles", "/var/velmo"},
    {false, "alias", 2, "nofiles", "/var/velmo/alias"},
    {false, "velmoq", 22, "velmo", "/var/velmo"},
    {false, "velmor", 26, "velmo", "/var/velmo"},
    {false, "velmos", 30, "velmo", "/var/velmo"},
};

int fd;
char **args;
const char *outside[5];

[[noreturn]] void die_sys(const char *what) {
  strerr_die(111, fatal, what, nullptr, nullptr, nullptr, nullptr, &strerr_sys);
}

void start(const char *prog) {
  outside[0] = prog;
  int pid = fork();
  if (pid == -1) die_sys("unable to fork: ");
  if (pid == 0) {
    execv(prog, const_cast<char *const *>(outside));
    strerr_die(111, "ownpatch: warning: ", "unable to run ", prog, ": ", nullptr, nullptr,
               &strerr_sys);
  }
  int status;
  // The text chosen after "waitpid surprise" carries the error, like the others.
  if (wait_pid(&status, pid) != pid) die_sys("waitpid surprise: ");
}

// An offset of digits too large to be a file position is refused before
// the file is opened: scan_ulong would take it modulo 2^64 and patch some
// small offset instead.
void check_offset(const char *offset) {
  unsigned long pos;
  if (offset[scan_ulong(offset, &pos)]) return; // skipped when patching
  unsigned long v = 0;
  for (const char *p = offset; *p; ++p)
    if (__builtin_mul_overflow(v, 10UL, &v) || __builtin_add_overflow(v, *p - '0', &v) ||
        v > static_cast<unsigned long>(std::numeric_limits<off_t>::max()))
      strerr_die(111, fatal, "offset too large for a file position: ", offset, nullptr, nullptr,
                 nullptr, nullptr);
}

// An offset that is not all decimal digits is skipped; "" means offset 0.
void patch(const char *offset, unsigned char byte) {
  unsigned long pos;
  if (offset[scan_ulong(offset, &pos)]) return;
  if (seek_set(fd, pos) == -1) die_sys("unable to seek: ");
  if (write(fd, &byte, 1) != 1) die_sys("unable to write: ");
}

void patch_id(const Entry &e, unsigned int id) {
  for (int i = 0; i < 4; ++i) patch(args[e.arg + i], static_cast<unsigned char>(id >> (8 * i)));
}

bool find(const Entry &e, unsigned int *id) {
  if (e.group) {
    struct group *gr = getgrnam(e.name);
    if (gr) *id = gr->gr_gid;
    return gr;
  }
  struct passwd *pw = getpwnam(e.name);
  if (pw) *id = pw->pw_uid;
  return pw;
}

void handle(const Entry &e) {
  unsigned int id;
  if (!find(e, &id)) {
    if (e.group) {
      outside[1] = e.name;
      outside[2] = nullptr;
      start("add-group");
    } else if (e.create_with) {
      outside[1] = e.name;
      outside[2] = e.create_with;
      outside[3] = e.home;
      outside[4] = nullptr;
      start("add-account");
    }
    if (!find(e, &id))
      strerr_die(111, fatal, e.group ? "unable to find gid for " : "unable to find uid for ",
                 e.name, nullptr, nullptr, nullptr, nullptr);
  }
  patch_id(e, id);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 42) _exit(100);
  args = argv;
  for (int i = 2; i < 42; ++i) check_offset(argv[i]);
  fd = open_write(argv[1]);
  if (fd == -1)
    strerr_die(111, fatal, "unable to open ", argv[1], ": ", nullptr, nullptr, &strerr_sys);
  for (const Entry &e : entries) handle(e);
  _exit(0);
}
