/*
 * Walks numbered subdirectories as a state machine: while dir is null, readsubdir_next opens the
 * next one, otherwise it reads one entry or closes the directory at its end. The path is built in
 * a static buffer shared by all walks.
 */
#include "mail/readsubdir.h"
#include "base/fmt.h"
#include "base/scan.h"
#include "base/str.h"
#include "mail/auto_split.h"

namespace {

char namepos[54]; // topdir (at most 10), '/', a subdirectory number, NUL

} // namespace

void readsubdir_init(readsubdir *rs, const char *topdir, void (*onfail)(const char *path)) {
  rs->dir = nullptr;
  rs->subdir = 0;
  rs->topdir = topdir;
  rs->onfail = onfail;
}

namespace {

void opensubdir(readsubdir *rs) {
  // A longer topdir opens nothing and dir stays null; the caller still advances subdir, so the
  // walk ends.
  if (str_len(rs->topdir) > 10) return;
  unsigned int len = fmt_str(namepos, rs->topdir);
  namepos[len++] = '/';
  len += fmt_ulong(namepos + len, static_cast<unsigned long>(rs->subdir));
  namepos[len] = 0;
  while (!(rs->dir = opendir(namepos))) rs->onfail(namepos);
}

} // namespace

int readsubdir_next(readsubdir *rs, unsigned long *id) {
  if (!rs->dir) {
    if (rs->subdir >= auto_split) return 0;
    opensubdir(rs);
    ++rs->subdir;
    return -1;
  }
  const dirent *d = readdir(rs->dir);
  if (!d) {
    closedir(rs->dir);
    rs->dir = nullptr;
    return -1;
  }
  if (str_equal(d->d_name, ".") || str_equal(d->d_name, "..")) return -1;
  unsigned int len = scan_ulong(d->d_name, id);
  // Digits must reach the end of the name: "12a" stops the scan at 2 and gives -2.
  if (!len || d->d_name[len]) return -2;
  // scan_ulong wraps: a name too large for an ID would pass as a small one.
  unsigned long v = 0;
  for (const char *p = d->d_name; *p; ++p)
    if (__builtin_mul_overflow(v, 10UL, &v) || __builtin_add_overflow(v, *p - '0', &v)) return -2;
  return 1;
}
