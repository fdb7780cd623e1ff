#ifndef VELMO_ERROR_STRERR_IMPL_H
#define VELMO_ERROR_STRERR_IMPL_H

// The line of a diagnostic, written through whichever stream family the
// program uses: the library's on buffer_2, ownpatch's own on subfderr.

#include "error/strerr.h"

namespace velmo::diag {

template <typename Puts, typename Flush>
void line(Puts puts, Flush flush, const char *const (&texts)[6], const strerr *chain) {
  for (const char *t : texts)
    if (t) puts(t);
  for (; chain; chain = chain->next) {
    const char *const own[3] = {chain->text1, chain->text2, chain->text3};
    for (const char *t : own)
      if (t) puts(t);
  }
  puts("\n");
  flush();
}

} // namespace velmo::diag

#endif
