/* Counts its arguments with the library's strings, numbers and streams. */
#include <velmo/base/fmt.h>
#include <velmo/error/error.h>
#include <velmo/io/buffer.h>
#include <velmo/mem/stralloc.h>
#include <velmo/version.h>

int main(int argc, char **argv) {
  /* Must start zeroed, or the first copy would take stray bytes for an existing allocation. */
  stralloc sa = {0};
  char num[FMT_ULONG];
  int i;
  if (!stralloc_copys(&sa, "velmo ") || !stralloc_cats(&sa, velmo_version())) return 111;
  if (!stralloc_cats(&sa, "\nargs:")) return 111;
  for (i = 1; i < argc; ++i) {
    if (!stralloc_cats(&sa, " ") || !stralloc_cats(&sa, argv[i])) return 111;
  }
  if (!stralloc_cats(&sa, " count=")) return 111;
  /* argc counts the program name too, so argc 4 prints count=3. The length fmt_ulong returns
     bounds the copy out of num. */
  if (!stralloc_catb(&sa, num, fmt_ulong(num, (unsigned long)(argc - 1)))) return 111;
  if (!stralloc_append(&sa, "\n")) return 111;
  if (buffer_put(buffer_1, sa.data, sa.length) == -1) return 111;
  if (buffer_puts(buffer_1, error_str(error_noent)) == -1) return 111;
  /* The two writes before this may still sit in buffer_1; this flush sends them. */
  if (buffer_putsflush(buffer_1, "\n") == -1) return 111;
  return 0;
}
