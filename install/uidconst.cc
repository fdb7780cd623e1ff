/*
 * Looks up the account named by the second argument and prints its numeric user ID as an int
 * definition; an unknown name exits 111.
 */
#include "install/constgen_impl.h"
#include "io/subfd.h"

#include <pwd.h>

int main(int argc, char **argv) {
  if (argc < 3) _exit(100);
  struct passwd *pw = getpwnam(argv[2]);
  if (!pw) {
    substdio_puts(subfderr, "fatal: unable to find user ");
    substdio_puts(subfderr, argv[2]);
    substdio_puts(subfderr, "\n");
    substdio_flush(subfderr);
    _exit(111);
  }
  define(out, argv[1], pw->pw_uid);
}
