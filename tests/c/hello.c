/* A small C user of strings and streams. */
#include "base/fmt.h"
#include "error/error.h"
#include "io/buffer.h"
#include "io/subfd.h"
#include "io/substdio.h"
#include "mem/stralloc.h"

int main(int argc, char **argv) {
  stralloc sa = {0};
  char num[FMT_ULONG];
  int i;
  /* Run with the arguments a and b, the line built here is "args: a b count=2" and a newline. */
  if (!stralloc_copys(&sa, "args:")) return 111;
  for (i = 1; i < argc; ++i) {
    if (!stralloc_cats(&sa, " ") || !stralloc_cats(&sa, argv[i])) return 111;
  }
  if (!stralloc_catb(&sa, " count=", 7)) return 111;
  if (!stralloc_catb(&sa, num, fmt_ulong(num, (unsigned long)(argc - 1)))) return 111;
  if (!stralloc_append(&sa, "\n")) return 111;
  if (substdio_put(subfdout, sa.data, (int)sa.length) == -1) return 111;
  /* Flushed before anything goes through buffer_1, a separate stream with its own buffering, so
     the argument line is handed over ahead of the error text. */
  if (substdio_flush(subfdout) == -1) return 111;
  if (buffer_putsflush(buffer_1, error_str(error_noent)) == -1) return 111;
  if (buffer_putsflush(buffer_1, "\n") == -1) return 111;
  return 0;
}
