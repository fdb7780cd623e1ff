// Greets its arguments through the library's strings and buffered output.
#include <velmo/io/buffer.h>
#include <velmo/mem/stralloc.h>

int main(int argc, char **argv) {
  stralloc sa = {};
  if (!stralloc_copys(&sa, "hello")) return 111;
  for (int i = 1; i < argc; ++i)
    if (!stralloc_cats(&sa, " ") || !stralloc_cats(&sa, argv[i])) return 111;
  if (!stralloc_cats(&sa, "\n")) return 111;
  return buffer_putflush(buffer_1, sa.data, sa.length) == -1 ? 111 : 0;
}
