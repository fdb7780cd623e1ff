// velmo-cdb: builds, reads, dumps, measures and checks constant databases.
// The commands, options and exit statuses are in velmo-cdb(1).

#include "base/byte.h"
#include "base/case.h"
#include "base/fmt.h"
#include "base/str.h"
#include "cdb/cdb.h"
#include "cdb/cdbmap.h"
#include "cdb/cdbmss.h"
#include "error/error.h"
#include "io/buffer.h"
#include "io/getln.h"
#include "io/substdio.h"
#include "mem/stralloc.h"
#include "tools/tool_impl.h"
#include "unix/open.h"
#include "unix/subgetopt.h"

#include <csignal>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-cdb",
    "usage: velmo-cdb make [-ckl] [--] DB [FILE]\n"
    "       velmo-cdb get [-a] [--] DB KEY\n"
    "       velmo-cdb dump DB\n"
    "       velmo-cdb stats DB\n"
    "       velmo-cdb check DB\n"
    "       velmo-cdb help | -h | --help | --version\n",
    "make   builds DB from lines \"key<TAB>data\" of FILE (- or none: standard input)\n"
    "       -k: the whole line is the key, the data empty; -l: keys in lower case\n"
    "       -c: FILE read as a control file, each entry a key (comments, blanks dropped)\n"
    "get    prints the data of the first record with KEY (-a: of every one)\n"
    "dump   prints every record as a line for make\n"
    "stats  prints counts of records, tables, slots and probes\n"
    "check  walks DB and looks every record up\n"
    "A DB or FILE of - is standard input; a DB from a pipe is read whole first.\n"
    "-- ends the options (before a DB or KEY that starts with -).\n"
    "\n"
    "Exit 0 done or found, 1 no such key, 100 bad usage, bad input, a file that\n"
    "does not exist, a corrupt database or one too big to build, 111 a temporary\n"
    "failure (I/O error, no memory).\n"};

// Progress on a terminal: a run that takes longer than a second shows its
// count of records on standard error about once a second.
double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Progress {
  bool tty = isatty(2);
  double start = seconds();
  double shown = 0;

  void show(unsigned long records, const char *end) {
    char num[FMT_ULONG];
    buffer_puts(buffer_2, "velmo-cdb: ");
    buffer_put(buffer_2, num, fmt_ulong(num, records));
    buffer_puts(buffer_2, " records");
    buffer_putsflush(buffer_2, end);
  }
  void tick(unsigned long records) {
    if (!tty || records % 256) return;
    double now = seconds();
    if (now - start < 1 || now - shown < 1) return;
    shown = now;
    show(records, "\r");
  }
  void done(unsigned long records) {
    if (shown) show(records, "\n");
  }
};

// ---- input ----------------------------------------------------------------

// Input is read blocking, whatever it is: a pipe whose writer is slow to
// start, or a named pipe that nobody has opened yet, must be waited for,
// never taken for an empty input. Standard input may come non-blocking from
// whoever shares it, and its flags are not this tool's to change, so a
// read that would block waits for input instead.
int read_waiting(int fd, char *buf, int len) {
  for (;;) {
    ssize_t r = read(fd, buf, static_cast<std::size_t>(len));
    if (r >= 0) return static_cast<int>(r);
    if (errno == error_intr) continue;
    if (errno != error_again && errno != error_wouldblock) return -1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) == -1 && errno != error_intr) return -1;
  }
}

// Opens a FILE operand (- is standard input) for reading, blocking, so that
// opening a named pipe waits for its writer. A file that is not there is
// a permanent failure: trying again cannot help.
int open_input(const char *file) {
  if (is_stdin(file)) return 0;
  int fd;
  do fd = open(file, O_RDONLY | O_CLOEXEC);
  while (fd == -1 && errno == error_intr);
  if (fd == -1) die_sys(errno == error_noent ? permanent : temporary, "unable to open ", file);
  return fd;
}

// All of fd, to its end.
void read_whole(int fd, const char *name, stralloc *sa) {
  sa->length = 0;
  for (;;) {
    if (!stralloc_readyplus(sa, 65536)) die_nomem();
    int r = read_waiting(fd, sa->data + sa->length, 65536);
    if (r == -1) die_sys(temporary, "unable to read ", name);
    if (!r) return;
    sa->length += static_cast<unsigned int>(r);
  }
}

// ---- building -------------------------------------------------------------

// The file a build replaces is DB, or the file at the end of DB's chain of
// symbolic links (the links stay). The new database is written beside it
// under a name of this process, given the old file's mode, owner and group,
// synced, renamed over it, and the directory synced: readers see the old
// file or the new one, and a crash after the tool has exited keeps the new.

cdbmss maker;
stralloc target;  // the file replaced
stralloc tmpname; // fixed before the signal handlers go in
int tmpfd = -1;
volatile sig_atomic_t tmp_exists = 0;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// An interrupted build takes its temporary file with it, then ends the way
// the signal would have ended it.
extern "C" void interrupted(int sig) {
  if (tmp_exists) unlink(tmpname.data);
  signal(sig, SIG_DFL);
  raise(sig); // delivered when the handler returns
}

// Signals that were ignored when the tool started stay ignored.
void catch_stop_signals() {
  for (int sig : stop_signals) {
    struct sigaction old, sa = {};
    if (sigaction(sig, nullptr, &old) == -1 || old.sa_handler == SIG_IGN) continue;
    sa.sa_handler = interrupted;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// Holds the stop signals off while the temporary file comes or goes, so
// that tmp_exists always tells the truth.
struct HoldSignals {
  sigset_t old;
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stop_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// A failed build leaves the old database alone and no temporary file.
void discard() {
  cdbmake_free(&maker.maker);
  if (tmpfd != -1) close(tmpfd);
  HoldSignals hold;
  if (tmp_exists) unlink(tmpname.data);
  tmp_exists = 0;
}

// A database that does not fit (past 4 GiB, or past the file size limit)
// will not fit on the next try either.
[[noreturn]] void build_fails(const char *what, const char *path) {
  int e = errno;
  discard();
  errno = e;
  die_sys(e == error_fbig ? permanent : temporary, what, path);
}

// Length of the directory part of path, its last '/' included; 0 for none.
unsigned int dir_length(const stralloc &path) {
  unsigned int n = path.length;
  while (n && path.data[n - 1] != '/') --n;
  return n;
}

// Follows DB's symbolic links to the file they end at, which need not exist.
void find_target(const char *db) {
  static stralloc link;
  if (!stralloc_copys(&target, db) || !stralloc_0(&target)) die_nomem();
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(target.data, &st) == -1) {
      if (errno == error_noent) return;
      die_sys(temporary, "unable to read ", target.data);
    }
    if (!S_ISLNK(st.st_mode)) return;
    if (hops == 40) {
      errno = ELOOP;
      die_sys(temporary, "unable to follow ", db);
    }
    ssize_t n;
    for (unsigned int room = 256;; room *= 2) {
      if (!stralloc_ready(&link, room)) die_nomem();
      n = readlink(target.data, link.data, room);
      if (n == -1) die_sys(temporary, "unable to read link ", target.data);
      if (static_cast<unsigned int>(n) < room) break;
    }
    link.length = static_cast<unsigned int>(n);
    target.length = link.length && link.data[0] == '/' ? 0 : dir_length(target);
    if (!stralloc_cat(&target, &link) || !stralloc_0(&target)) die_nomem();
  }
}

// The new file takes the old one's owner and group where this process may
// give them, and its mode.
void keep_ownership(const struct stat &old) {
  if (fchown(tmpfd, old.st_uid, old.st_gid) == -1) {
    int ignored = fchown(tmpfd, static_cast<uid_t>(-1), old.st_gid);
    (void)ignored;
  }
  if (fchmod(tmpfd, old.st_mode & 07777) == -1)
    build_fails("unable to set the mode of ", tmpname.data);
}

// Makes the rename last: syncs the directory that holds the target.
void sync_directory() {
  static stralloc dir;
  unsigned int n = dir_length(target);
  if (!(n ? stralloc_copyb(&dir, target.data, n) : stralloc_copys(&dir, ".")) || !stralloc_0(&dir))
    die_nomem();
  int fd = open(dir.data, O_RDONLY | O_DIRECTORY);
  if (fd == -1) die_sys(temporary, "unable to sync directory ", dir.data);
  // Some file systems cannot sync a directory and say so with EINVAL.
  if (fsync(fd) == -1 && errno != EINVAL) die_sys(temporary, "unable to sync directory ", dir.data);
  close(fd);
}

void add(const char *key, unsigned int keylen, const char *data, unsigned int datalen) {
  if (cdbmss_add(&maker, key, keylen, data, datalen) == -1)
    build_fails("unable to write ", tmpname.data);
}

// Lines "key<TAB>data", or whole lines as keys, read as they come.
unsigned long add_lines(int in, const char *source, bool keys_only, bool lower,
                        Progress &progress) {
  static char inbuf[SUBSTDIO_INSIZE];
  static stralloc line;
  substdio ss;
  substdio_fdbuf(&ss, read_waiting, in, inbuf, sizeof inbuf);
  unsigned long records = 0;
  bool told_cr = false;
  for (;;) {
    int match;
    if (getln(&ss, &line, &match, '\n') == -1) {
      if (errno == error_nomem) build_fails("out of memory reading ", source);
      build_fails("unable to read ", source);
    }
    if (!match && !line.length) break;
    if (match) --line.length;
    ++records;
    // Text from another system may end its lines in CR LF; the CR would go
    // into every record. Said once: the build goes on as asked.
    if (!told_cr && line.length && line.data[line.length - 1] == '\r') {
      told_cr = true;
      warn(source, " line ", Num(records).text,
           keys_only ? " ends in CR, which the key keeps (-c drops it)"
                     : " ends in CR, which the data keeps");
    }
    unsigned int keylen = keys_only ? line.length : byte_chr(line.data, line.length, '\t');
    if (keylen == line.length && !keys_only) {
      discard();
      die(permanent, source, " line ", Num(records).text, ": no tab between key and data");
    }
    unsigned int datastart = keys_only ? keylen : keylen + 1;
    if (lower) case_lowerb(line.data, keylen);
    add(line.data, keylen, line.data + datastart, line.length - datastart);
    progress.tick(records);
    if (!match) break;
  }
  return records;
}

// The entries of a control file, as control_readfile takes them from a
// file it opens itself (control.h): each line without the blanks around
// it, empty lines and comments dropped, each entry ended by a NUL. Done
// here because the input may be a pipe, which is read blocking. False
// when a line holds a NUL byte.
bool control_entries(stralloc *sa) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  if (!stralloc_readyplus(sa, 1)) die_nomem();
  char *d = sa->data;
  unsigned int n = sa->length, w = 0;
  for (unsigned int i = 0; i < n;) {
    unsigned int end = i + byte_chr(d + i, n - i, '\n');
    unsigned int b = i, t = end;
    while (b < t && blank(d[b])) ++b;
    while (t > b && blank(d[t - 1])) --t;
    if (b < t && d[b] != '#') {
      if (byte_chr(d + b, t - b, 0) != t - b) return false;
      byte_copy(d + w, t - b, d + b);
      w += t - b;
      d[w++] = 0;
    }
    i = end + 1;
  }
  sa->length = w;
  return true;
}

// Entries of a control file, as keys.
unsigned long add_entries(const stralloc &entries, bool lower, Progress &progress) {
  unsigned long records = 0;
  for (unsigned int i = 0; i < entries.length;) {
    char *key = entries.data + i;
    unsigned int len = str_len(key);
    if (lower) case_lowerb(key, len);
    add(key, len, "", 0);
    progress.tick(++records);
    i += len + 1;
  }
  return records;
}

int make(int argc, char **argv) {
  bool keys_only = false, lower = false, control = false;
  while (int c = option(argc, argv, "ckl")) {
    if (c == 'c') control = keys_only = true;
    if (c == 'k') keys_only = true;
    if (c == 'l') lower = true;
  }
  int i = subgetoptind;
  operands(argc, argv, i, 1, 2);
  const char *db = argv[i];
  const char *file = argv[i + 1];
  const char *source = input_name(file);
  Progress progress;

  int in = open_input(file);
  static stralloc entries;
  if (control) {
    read_whole(in, source, &entries);
    if (!control_entries(&entries)) die(permanent, source, ": a line holds a NUL byte");
  }

  find_target(db);
  struct stat old;
  bool replacing = stat(target.data, &old) == 0;
  if (!replacing && errno != error_noent) die_sys(temporary, "unable to read ", target.data);
  // The rename would put the database in place of a named pipe, a device
  // or anything else found there; only a database file is replaced.
  if (replacing && !S_ISREG(old.st_mode)) die(permanent, target.data, ": not a regular file");
  char pid[FMT_ULONG];
  if (!stralloc_copyb(&tmpname, target.data, target.length - 1) ||
      !stralloc_cats(&tmpname, ".tmp.") ||
      !stralloc_catb(&tmpname, pid, fmt_ulong(pid, static_cast<unsigned long>(getpid()))) ||
      !stralloc_0(&tmpname))
    die_nomem();
  catch_stop_signals();
  {
    HoldSignals hold;
    tmpfd = open_excl(tmpname.data);
    tmp_exists = tmpfd != -1;
  }
  if (tmpfd == -1) die_sys(temporary, "unable to create ", tmpname.data);
  if (replacing) keep_ownership(old);
  if (cdbmss_start(&maker, tmpfd) == -1) build_fails("unable to write ", tmpname.data);

  unsigned long records = control ? add_entries(entries, lower, progress)
                                  : add_lines(in, source, keys_only, lower, progress);
  if (cdbmss_finish(&maker) == -1) build_fails("unable to write ", tmpname.data);
  // A write by a process without privilege clears the set-user-ID and
  // set-group-ID bits, so the mode is given again once the data is in.
  if (replacing && fchmod(tmpfd, old.st_mode & 07777) == -1)
    build_fails("unable to set the mode of ", tmpname.data);
  if (fsync(tmpfd) == -1) build_fails("unable to sync ", tmpname.data);
  int fd = tmpfd;
  tmpfd = -1;
  if (close(fd) == -1) build_fails("unable to write ", tmpname.data);
  {
    HoldSignals hold;
    if (rename(tmpname.data, target.data) == -1)
      build_fails("unable to move the new database to ", target.data);
    tmp_exists = 0;
  }
  sync_directory();
  progress.done(records);
  return done;
}

// ---- reading --------------------------------------------------------------

// The database is mapped (cdbmap.h), or read whole into memory when it is
// not a plain file (a pipe, standard input), and every position the tools
// read is checked against the file's length first, so a broken structure
// is reported as what it is (exit 100) and only a failing read is an I/O
// error (exit 111).

struct Db {
  const char *path;
  int fd;
  std::uint64_t length;
  char header[2048];
  cdbmap map;
  uint32 table(int i) const { return cdb_unpack(header + 8 * i); }
  uint32 slots(int i) const { return cdb_unpack(header + 8 * i + 4); }
};

[[noreturn]] void corrupt(const Db &db, const char *what, const char *detail = nullptr,
                          const char *more = nullptr) {
  die(permanent, db.path, ": corrupt database: ", what, detail, more);
}

// Exactly len bytes at pos.
void read_at(const Db &db, std::uint64_t pos, char *buf, unsigned int len) {
  if (pos + len > db.length) corrupt(db, "position past the end of the file: ", Num(pos).text);
  if (len) std::memcpy(buf, db.map.map + pos, len);
}

// A mapped file that shrinks under the tool (rewritten in place rather
// than replaced) raises SIGBUS at the first page past its new end. That
// ends the tool as a failed read does, naming the file; the text is made
// before the file is mapped, as the handler may only write it out.
stralloc cut_text;

extern "C" void cut_short(int) {
  ssize_t ignored = write(2, cut_text.data, cut_text.length);
  (void)ignored;
  _exit(temporary);
}

void catch_cut_short(const char *name) {
  if (!stralloc_copys(&cut_text, "velmo-cdb: fatal: unable to read ") ||
      !stralloc_cats(&cut_text, name) ||
      !stralloc_cats(&cut_text, ": the file shrank while it was read\n"))
    die_nomem();
  struct sigaction sa = {};
  sa.sa_handler = cut_short;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, nullptr);
  // A fault raised while SIGBUS is blocked (as it may come from whoever
  // started the tool) skips the handler and kills.
  sigset_t bus;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  sigprocmask(SIG_UNBLOCK, &bus, nullptr);
}

// Maps a database whose header is complete; - is standard input.
Db open_db(const char *path) {
  const char *name = input_name(path);
  Db db{name, open_input(path), 0, {}, {}};
  struct stat st;
  if (fstat(db.fd, &st) == -1) die_sys(temporary, "unable to read ", name);
  if (S_ISREG(st.st_mode)) {
    catch_cut_short(name);
    if (cdbmap_init(&db.map, db.fd) == -1) {
      if (errno == error_nomem) die_nomem();
      die_sys(temporary, "unable to read ", name);
    }
  } else {
    // A pipe has no length to map: it is read to its end, blocking.
    static stralloc whole;
    read_whole(db.fd, name, &whole);
    db.map = {whole.data, whole.length, 0};
  }
  db.length = db.map.size;
  if (db.length < sizeof db.header)
    corrupt(db, "truncated file: shorter than the 2048-byte header: ", Num(db.length).text);
  read_at(db, 0, db.header, sizeof db.header);
  return db;
}

// Table i must lie inside the file, after the header.
void check_table(const Db &db, int i) {
  if (db.table(i) + 8ull * db.slots(i) > db.length || (db.slots(i) && db.table(i) < 2048))
    corrupt(db, "table ", Num(static_cast<unsigned long>(i)).text, " lies outside the file");
}

void check_tables(const Db &db) {
  for (int i = 0; i < 256; ++i) check_table(db, i);
}

// Key and data lengths of the record at pos, which must lie in the file.
void record_head(const Db &db, uint32 pos, uint32 *klen, uint32 *dlen) {
  char head[8];
  if (pos < 2048 || pos + 8ull > db.length)
    corrupt(db, "record position outside the file: ", Num(pos).text);
  read_at(db, pos, head, 8);
  *klen = cdb_unpack(head);
  *dlen = cdb_unpack(head + 4);
  if (pos + 8ull + *klen + *dlen > db.length)
    corrupt(db, "record runs past the end of the file at ", Num(pos).text);
}

// After cdbmap_get met a broken part of the file: follows the key's probe
// path again, checking each slot and record, to name what is broken.
[[noreturn]] void diagnose(const Db &db, const char *key, unsigned int len) {
  static stralloc stored;
  uint32 h = cdb_hash(key, len);
  int t = static_cast<int>(h & 255);
  uint32 table = db.table(t), n = db.slots(t);
  check_table(db, t);
  uint32 s = n ? (h >> 8) % n : 0;
  for (uint32 probe = 0; probe < n; ++probe, s = s + 1 == n ? 0 : s + 1) {
    char slot[8];
    read_at(db, table + 8ull * s, slot, 8);
    uint32 pos = cdb_unpack(slot + 4);
    if (!pos) break;
    if (cdb_unpack(slot) != h) continue;
    uint32 klen, dlen;
    record_head(db, pos, &klen, &dlen);
    if (klen != len) continue;
    if (!stralloc_ready(&stored, len)) die_nomem();
    read_at(db, pos + 8ull, stored.data, len);
    if (byte_diff(stored.data, len, key)) continue;
  }
  corrupt(db, "a lookup met a part of the file cut short");
}

// Calls f(position, data, data length) for every record with key, in the
// order of its probe path, while f returns true.
template <typename F> void each_record(const Db &db, const char *key, unsigned int len, F f) {
  int t = static_cast<int>(cdb_hash(key, len) & 255);
  if (!db.slots(t)) return;
  check_table(db, t);
  cdbmap_cursor c = {};
  const char *data;
  uint32 dlen;
  int r;
  while ((r = cdbmap_get(&db.map, key, len, &c, &data, &dlen)) == 1)
    if (!f(static_cast<uint32>(data - db.map.map - 8 - len), data, dlen)) return;
  if (r == -1) diagnose(db, key, len);
}

int get(int argc, char **argv) {
  bool all = false;
  while (option(argc, argv, "a")) all = true;
  int i = subgetoptind;
  operands(argc, argv, i, 2, 2);
  Db db = open_db(argv[i]);
  const char *key = argv[i + 1];
  unsigned int len = str_len(key);
  bool found = false;
  each_record(db, key, len, [&](uint32, const char *data, uint32 dlen) {
    out(data, dlen);
    out("\n", 1);
    found = true;
    return all;
  });
  flush();
  return found ? done : nothing;
}

// Reads a mapped database sequentially, from a given position.
struct Reader {
  const Db &db;
  std::uint64_t pos;

  Reader(const Db &d, uint32 where) : db(d), pos(where) {}
  void at(uint32 where) { pos = where; }
  void get(char *to, unsigned int len) {
    read_at(db, pos, to, len);
    pos += len;
  }
  void get(stralloc *sa, unsigned int len) {
    if (!stralloc_ready(sa, len)) die_nomem();
    get(sa->data, len);
    sa->length = len;
  }
};

// The records one after the other, from the end of the header to the first
// table.
struct Walk {
  Reader in;
  uint32 pos = 2048;
  uint32 end;
  // Static, like every string of this program: areas live until it ends.
  static inline stralloc key, data;

  explicit Walk(const Db &db) : in(db, 2048), end(db.table(0)) {
    if (end < 2048 || end > db.length) corrupt(db, "table 0 lies outside the file");
  }

  // The next record into key and data; false after the last.
  bool next(uint32 *at) {
    if (pos >= end) return false;
    char head[8];
    if (end - pos < 8) corrupt(in.db, "record runs into the tables at ", Num(pos).text);
    in.get(head, 8);
    std::uint64_t klen = cdb_unpack(head), dlen = cdb_unpack(head + 4);
    if (pos + 8 + klen + dlen > end)
      corrupt(in.db, "record runs into the tables at ", Num(pos).text);
    in.get(&key, static_cast<unsigned int>(klen));
    in.get(&data, static_cast<unsigned int>(dlen));
    *at = pos;
    pos += static_cast<uint32>(8 + klen + dlen);
    return true;
  }
};

int dump(int argc, char **argv) {
  while (option(argc, argv, "")) {
  }
  int i = subgetoptind;
  operands(argc, argv, i, 1, 1);
  Progress progress;
  Db db = open_db(argv[i]);
  Walk walk(db);
  unsigned long records = 0;
  uint32 at;
  while (walk.next(&at)) {
    if (byte_chr(walk.key.data, walk.key.length, '\t') < walk.key.length ||
        byte_chr(walk.key.data, walk.key.length, '\n') < walk.key.length ||
        byte_chr(walk.data.data, walk.data.length, '\n') < walk.data.length)
      die(permanent, db.path,
          ": record with a tab or newline in its key or a newline in its data at ", Num(at).text);
    out(walk.key.data, walk.key.length);
    out("\t", 1);
    out(walk.data.data, walk.data.length);
    out("\n", 1);
    progress.tick(++records);
  }
  flush();
  progress.done(records);
  return done;
}

struct Counts {
  unsigned long entries = 0, tables = 0, slots = 0, probes = 0, largest = 0;
};

Counts count_slots(const Db &db, Progress *progress) {
  Counts c;
  Reader in(db, 0);
  for (int i = 0; i < 256; ++i) {
    uint32 n = db.slots(i);
    if (!n) continue;
    ++c.tables;
    c.slots += n;
    in.at(db.table(i));
    for (uint32 s = 0; s < n; ++s) {
      char slot[8];
      in.get(slot, 8);
      if (!cdb_unpack(slot + 4)) continue;
      uint32 start = (cdb_unpack(slot) >> 8) % n;
      unsigned long probes = (s >= start ? s - start : s + n - start) + 1ul;
      ++c.entries;
      c.probes += probes;
      if (probes > c.largest) c.largest = probes;
      if (progress) progress->tick(c.entries);
    }
  }
  return c;
}

int stats(int argc, char **argv) {
  while (option(argc, argv, "")) {
  }
  int i = subgetoptind;
  operands(argc, argv, i, 1, 1);
  Progress progress;
  Db db = open_db(argv[i]);
  check_tables(db);
  Counts c = count_slots(db, &progress);
  progress.done(c.entries);
  unsigned long hundredths = c.entries ? (c.probes * 100 + c.entries / 2) / c.entries : 0;
  char frac[2];
  fmt_uint0(frac, static_cast<unsigned int>(hundredths % 100), 2);
  outs("records ");
  outnum(c.entries);
  outs("\ntables ");
  outnum(c.tables);
  outs("\nslots ");
  outnum(c.slots);
  outs("\naverage probes ");
  outnum(hundredths / 100);
  out(".", 1);
  out(frac, 2);
  outs("\nlargest probes ");
  outnum(c.largest);
  outs("\n");
  flush();
  return done;
}

int check(int argc, char **argv) {
  while (option(argc, argv, "")) {
  }
  int i = subgetoptind;
  operands(argc, argv, i, 1, 1);
  Progress progress;
  Db db = open_db(argv[i]);
  check_tables(db);
  Walk walk(db);
  unsigned long records = 0;
  uint32 at;
  while (walk.next(&at)) {
    bool found = false;
    // A later record of a key that occurs more than once lies further on
    // the same probe path.
    each_record(db, walk.key.data, walk.key.length, [&](uint32 pos, const char *, uint32) {
      found = pos == at;
      return !found;
    });
    if (!found) corrupt(db, "record not found by its own key at ", Num(at).text);
    progress.tick(++records);
  }
  Counts c = count_slots(db, nullptr); // quick after the walk
  progress.done(records);
  if (c.entries != records)
    die(permanent, db.path, ": corrupt database: entries in the tables: ", Num(c.entries).text,
        ", records: ", Num(records).text);
  return done;
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  // A file size limit makes a write fail (EFBIG) like any other, instead
  // of ending the tool by the signal: a build then removes its temporary
  // file, and output cut short is reported.
  signal(SIGXFSZ, SIG_IGN);
  while (option(argc, argv, "")) {
  }
  int i = subgetoptind;
  if (i >= argc) usage_error("no command");
  const char *command = argv[i];
  argc -= i;
  argv += i;
  subgetoptind = 1;
  subgetoptpos = 0;
  if (str_diff(command, "help") == 0) help();
  if (str_diff(command, "make") == 0) return make(argc, argv);
  if (str_diff(command, "get") == 0) return get(argc, argv);
  if (str_diff(command, "dump") == 0) return dump(argc, argv);
  if (str_diff(command, "stats") == 0) return stats(argc, argv);
  if (str_diff(command, "check") == 0) return check(argc, argv);
  usage_error("unknown command: ", command);
}
