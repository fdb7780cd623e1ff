/*
 * Tries execve on file directly if it holds a slash, otherwise under each PATH element in turn.
 * PATH comes from the calling process's environment, not from envp.
 */
#include "base/str.h"
#include "error/error.h"
#include "mem/stralloc.h"
#include "unix/env.h"
#include "unix/pathexec.h"

#include <unistd.h>

namespace {

stralloc tmp;

} // namespace

void pathexec_run(const char *file, char *const *argv, char *const *envp) {
  if (file[str_chr(file, '/')]) {
    execve(file, argv, envp);
    return;
  }
  const char *path = env_get("PATH");
  if (!path) path = "/bin:/usr/bin";
  int remembered = 0;
  for (;;) {
    unsigned int split = str_chr(path, ':');
    if (!stralloc_copyb(&tmp, path, split)) return;
    if (!split && !stralloc_cats(&tmp, ".")) return;
    if (!stralloc_cats(&tmp, "/") || !stralloc_cats(&tmp, file) || !stralloc_0(&tmp)) return;
    execve(tmp.data, argv, envp);
    int e = errno;
    if (e == error_acces || e == error_perm || e == error_isdir)
      remembered = e;
    else if (e != error_noent)
      return;
    if (!path[split]) break;
    path += split + 1;
  }
  // A remembered permission or directory error replaces the error_noent a later element may have
  // left.
  if (remembered) errno = remembered;
}
