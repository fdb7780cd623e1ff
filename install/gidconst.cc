/*
 * Looks up the group named by the second argument and prints its numeric ID as an int definition
 * under the first argument's name.
 */
#include "install/constgen_impl.h"
#include "io/subfd.h"

#include <grp.h>

int main(int argc, char **argv) {
  if (argc < 3) _exit(100);
  struct group *gr = getgrnam(argv[2]);
  if (!gr) {
    // The message must be flushed by hand, since _exit does not write out buffered streams.
    substdio_puts(subfderr, "fatal: unable to find group ");
    substdio_puts(subfderr, argv[2]);
    substdio_puts(subfderr, "\n");
    substdio_flush(subfderr);
    _exit(111);
  }
  define(out, argv[1], gr->gr_gid);
}
