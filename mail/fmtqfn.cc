/*
 * Builds a queue file path, or only measures it, with the same steps.
 */
#include "mail/fmtqfn.h"
#include "base/fmt.h"
#include "mail/auto_split.h"

unsigned int fmtqfn(char *s, const char *dirslash, unsigned long id, int flagsplit) {
  unsigned int len = 0;
  // Stays null when measuring; s + len would stop being null after the first piece.
  auto at = [&] { return s ? s + len : nullptr; };
  len += fmt_str(at(), dirslash);
  if (flagsplit) {
    // auto_split must not be 0. If it is 23, "mess/" and id 1234 give "mess/15/1234", and 13 is
    // returned.
    len += fmt_ulong(at(), id % static_cast<unsigned long>(auto_split));
    len += fmt_str(at(), "/");
  }
  len += fmt_ulong(at(), id);
  if (s) s[len] = 0;
  return len + 1;
}
