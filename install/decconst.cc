#include "base/scan.h"
#include "install/constgen_impl.h"

// This program's own puts: it writes on the program's output stream and
// ends the program when that fails.
extern "C" int puts(const char *s) {
  out(s);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3) _exit(100);
  unsigned long value;
  scan_ulong(argv[2], &value);
  define([](const char *s) { puts(s); }, argv[1], value);
}
