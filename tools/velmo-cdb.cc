// velmo-cdb: builds, reads, dumps, measures and checks constant databases.
// The commands, options and exit statuses are in velmo-cdb(1).

#include "base/byte.h"
#include "base/case.h"
#include "base/fmt.h"
#include "base/str.h"
#include "cdb/cdb.h"
#include "cdb/cdbmss.h"
#include "error/error.h"
#include "io/buffer.h"
#include "io/getln.h"
#include "io/substdio.h"
#include "mem/stralloc.h"
#include "tools/tool_impl.h"
#include "unix/ndelay.h"
#include "unix/open.h"
#include "unix/seek.h"
#include "unix/subgetopt.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace velmo::tool;

constexpr Info info{
    "velmo-cdb",
    "usage: velmo-cdb make [-kl] DB [FILE]\n"
    "       velmo-cdb get [-a] DB KEY\n"
    "       velmo-cdb dump DB\n"
    "       velmo-cdb stats DB\n"
    "       velmo-cdb check DB\n"
    "       velmo-cdb -h | --help | --version\n",
    "make   builds DB from lines \"key<TAB>data\" of FILE (- or none: standard input)\n"
    "       -k: the whole line is the key, the data empty; -l: keys in lower case\n"
    "get    prints the data of the first record with KEY (-a: of every one)\n"
    "dump   prints every record as a line for make\n"
    "stats  prints counts of records, tables, slots and probes\n"
    "check  walks DB and looks every record up\n"
    "\n"
    "Exit 0 done or found, 1 no such key, 100 bad usage, bad input or a corrupt\n"
    "database, 111 a temporary failure (I/O error, no memory).\n"};

[[noreturn]] void die_input(const char *path, const char *what, const char *detail = nullptr) {
  die(permanent, path, ": ", what, detail);
}

// Options of the command in argv[0], flags for the first letters of opts;
// returns the index of the first operand.
int options(int argc, char **argv, const char *opts, bool *flag_a, bool *flag_b) {
  while (int c = option(argc, argv, opts)) {
    if (c == opts[0])
      *flag_a = true;
    else
      *flag_b = true;
  }
  return subgetoptind;
}

// ---- building -------------------------------------------------------------

cdbmss maker;
stralloc tmpname;
int tmpfd = -1;

// A failed build leaves the old database alone and no temporary file.
void discard() {
  cdbmake_free(&maker.maker);
  if (tmpfd != -1) close(tmpfd);
  unlink(tmpname.data);
}

[[noreturn]] void build_fails(const char *what, const char *path) {
  int e = errno;
  discard();
  errno = e;
  die_sys(temporary, what, path);
}

double seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// On a terminal, a build that takes longer than a second shows its count
// of records on standard error about once a second.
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

int make(int argc, char **argv) {
  bool keys_only = false, lower = false;
  int i = options(argc, argv, "kl", &keys_only, &lower);
  operands(argc, argv, i, 1, 2);
  const char *db = argv[i];
  const char *file = argv[i + 1];
  const char *source = input_name(file);

  int in = 0;
  if (!is_stdin(file)) {
    if ((in = open_read(file)) == -1) die_sys(temporary, "unable to open ", file);
    // A named pipe or a process's output is read as it comes.
    if (ndelay_off(in) == -1) die_sys(temporary, "unable to read ", file);
  }
  static char inbuf[SUBSTDIO_INSIZE];
  substdio ss;
  substdio_fdbuf(&ss, substdio_sysread, in, inbuf, sizeof inbuf);

  char pid[FMT_ULONG];
  if (!stralloc_copys(&tmpname, db) || !stralloc_cats(&tmpname, ".tmp.") ||
      !stralloc_catb(&tmpname, pid, fmt_ulong(pid, static_cast<unsigned long>(getpid()))) ||
      !stralloc_0(&tmpname))
    die_nomem();
  tmpfd = open_excl(tmpname.data);
  if (tmpfd == -1) die_sys(temporary, "unable to create ", tmpname.data);
  if (cdbmss_start(&maker, tmpfd) == -1) build_fails("unable to write ", tmpname.data);

  static stralloc line;
  Progress progress;
  unsigned long records = 0;
  for (;;) {
    int match;
    if (getln(&ss, &line, &match, '\n') == -1) {
      if (errno == error_nomem) build_fails("out of memory reading ", source);
      build_fails("unable to read ", source);
    }
    if (!match && !line.length) break;
    if (match) --line.length;
    ++records;
    unsigned int keylen = keys_only ? line.length : byte_chr(line.data, line.length, '\t');
    if (keylen == line.length && !keys_only) {
      discard();
      die(permanent, source, " line ", Num(records).text, ": no tab between key and data");
    }
    unsigned int datastart = keys_only ? keylen : keylen + 1;
    if (lower) case_lowerb(line.data, keylen);
    if (cdbmss_add(&maker, line.data, keylen, line.data + datastart, line.length - datastart) == -1)
      build_fails("unable to write ", tmpname.data);
    progress.tick(records);
    if (!match) break;
  }
  if (cdbmss_finish(&maker) == -1) build_fails("unable to write ", tmpname.data);
  if (fsync(tmpfd) == -1) build_fails("unable to sync ", tmpname.data);
  int fd = tmpfd;
  tmpfd = -1;
  if (close(fd) == -1) build_fails("unable to write ", tmpname.data);
  if (rename(tmpname.data, db) == -1) build_fails("unable to move the new database to ", db);
  progress.done(records);
  return 0;
}

// ---- reading --------------------------------------------------------------

struct Db {
  const char *path;
  int fd;
  unsigned long length;
  char header[2048];
  uint32 table(int i) const { return cdb_unpack(header + 8 * i); }
  uint32 slots(int i) const { return cdb_unpack(header + 8 * i + 4); }
};

void read_exactly(const Db &db, char *buf, unsigned int len) {
  if (cdb_bread(db.fd, buf, static_cast<int>(len)) == -1)
    die_sys(temporary, "unable to read ", db.path);
}

void seek_to(const Db &db, unsigned long pos) {
  if (seek_set(db.fd, pos) == -1) die_sys(temporary, "unable to read ", db.path);
}

// Opens a database whose header is complete.
Db open_db(const char *path) {
  Db db{path, open_read(path), 0, {}};
  if (db.fd == -1) die_sys(temporary, "unable to open ", path);
  struct stat st;
  if (fstat(db.fd, &st) == -1) die_sys(temporary, "unable to read ", path);
  db.length = static_cast<unsigned long>(st.st_size);
  if (db.length < sizeof db.header)
    die_input(path, "truncated file: shorter than the 2048-byte header: ", Num(db.length).text);
  read_exactly(db, db.header, sizeof db.header);
  return db;
}

// Calls f(position, data length) for every record with key, in the order of
// its probe path, with the descriptor at the record's data.
template <typename F> void each_record(const Db &db, const char *key, unsigned int len, F f) {
  uint32 h = cdb_hash(key, len);
  uint32 table = db.table(h & 255), n = db.slots(h & 255);
  static stralloc stored;
  uint32 s = n ? (h >> 8) % n : 0;
  for (uint32 probe = 0; probe < n; ++probe, s = s + 1 == n ? 0 : s + 1) {
    char slot[8], head[8];
    seek_to(db, static_cast<uint32>(table + 8 * s));
    read_exactly(db, slot, 8);
    uint32 pos = cdb_unpack(slot + 4);
    if (!pos) return;
    if (cdb_unpack(slot) != h) continue;
    seek_to(db, pos);
    read_exactly(db, head, 8);
    if (cdb_unpack(head) != len) continue;
    if (!stralloc_ready(&stored, len)) die_nomem();
    read_exactly(db, stored.data, len);
    if (byte_diff(stored.data, len, key)) continue;
    f(pos, cdb_unpack(head + 4));
  }
}

void copy_data(const Db &db, uint32 len) {
  char buf[8192];
  while (len) {
    unsigned int n = len < sizeof buf ? len : sizeof buf;
    read_exactly(db, buf, n);
    out(buf, n);
    len -= n;
  }
}

int get(int argc, char **argv) {
  bool all = false, unused = false;
  int i = options(argc, argv, "a", &all, &unused);
  operands(argc, argv, i, 2, 2);
  Db db = open_db(argv[i]);
  const char *key = argv[i + 1];
  unsigned int len = str_len(key);
  bool found = false;
  if (all) {
    each_record(db, key, len, [&](uint32, uint32 dlen) {
      copy_data(db, dlen);
      out("\n", 1);
      found = true;
    });
  } else {
    uint32 dlen;
    int r = cdb_seek(db.fd, key, len, &dlen);
    if (r == -1) die_sys(temporary, "unable to read ", db.path);
    if (r == 1) {
      copy_data(db, dlen);
      out("\n", 1);
      found = true;
    }
  }
  flush();
  return found ? done : nothing;
}

// Reads a database sequentially through a stream, from a given position.
struct Reader {
  const Db &db;
  substdio ss;
  char buf[SUBSTDIO_INSIZE];

  Reader(const Db &d, uint32 pos) : db(d) { at(pos); }
  void at(uint32 pos) {
    seek_to(db, pos);
    substdio_fdbuf(&ss, substdio_sysread, db.fd, buf, sizeof buf);
  }
  void get(char *to, unsigned int len) {
    while (len) {
      int r = substdio_get(&ss, to, static_cast<int>(len < (1u << 30) ? len : 1u << 30));
      if (r == -1) die_sys(temporary, "unable to read ", db.path);
      if (r == 0) die_input(db.path, "truncated file");
      to += r;
      len -= static_cast<unsigned int>(r);
    }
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
    if (end < 2048 || end > db.length) die_input(db.path, "table 0 lies outside the file");
  }

  // The next record into key and data; false after the last.
  bool next(uint32 *at) {
    if (pos >= end) return false;
    char head[8];
    if (end - pos < 8) die_input(in.db.path, "record runs into the tables at ", Num(pos).text);
    in.get(head, 8);
    std::uint64_t klen = cdb_unpack(head), dlen = cdb_unpack(head + 4);
    if (pos + 8 + klen + dlen > end)
      die_input(in.db.path, "record runs into the tables at ", Num(pos).text);
    in.get(&key, static_cast<unsigned int>(klen));
    in.get(&data, static_cast<unsigned int>(dlen));
    *at = pos;
    pos += static_cast<uint32>(8 + klen + dlen);
    return true;
  }
};

int dump(int argc, char **argv) {
  int i = options(argc, argv, "", nullptr, nullptr);
  operands(argc, argv, i, 1, 1);
  Db db = open_db(argv[i]);
  Walk walk(db);
  uint32 at;
  while (walk.next(&at)) {
    if (byte_chr(walk.key.data, walk.key.length, '\t') < walk.key.length ||
        byte_chr(walk.key.data, walk.key.length, '\n') < walk.key.length ||
        byte_chr(walk.data.data, walk.data.length, '\n') < walk.data.length) {
      die_input(db.path, "record with a tab or newline in its key or a newline in its data at ",
                Num(at).text);
    }
    out(walk.key.data, walk.key.length);
    out("\t", 1);
    out(walk.data.data, walk.data.length);
    out("\n", 1);
  }
  flush();
  return 0;
}

// Every table must lie inside the file.
void check_tables(const Db &db) {
  for (int i = 0; i < 256; ++i)
    if (db.table(i) + 8ull * db.slots(i) > db.length || (db.slots(i) && db.table(i) < 2048))
      die(permanent, db.path, ": table ", Num(static_cast<unsigned long>(i)).text,
          " lies outside the file");
}

struct Counts {
  unsigned long entries = 0, tables = 0, slots = 0, probes = 0, largest = 0;
};

Counts count_slots(const Db &db) {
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
    }
  }
  return c;
}

int stats(int argc, char **argv) {
  int i = options(argc, argv, "", nullptr, nullptr);
  operands(argc, argv, i, 1, 1);
  Db db = open_db(argv[i]);
  check_tables(db);
  Counts c = count_slots(db);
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
  return 0;
}

int check(int argc, char **argv) {
  int i = options(argc, argv, "", nullptr, nullptr);
  operands(argc, argv, i, 1, 1);
  Db db = open_db(argv[i]);
  check_tables(db);
  Db finder = open_db(argv[i]);
  Walk walk(db);
  unsigned long records = 0;
  uint32 at;
  while (walk.next(&at)) {
    ++records;
    uint32 dlen;
    int r = cdb_seek(finder.fd, walk.key.data, walk.key.length, &dlen);
    if (r == -1) die_sys(temporary, "unable to look a record up in ", db.path);
    bool found = r == 1 && seek_cur(finder.fd) == at + 8ul + walk.key.length;
    // A later record of a key that occurs more than once lies further on
    // the same probe path.
    if (r == 1 && !found)
      each_record(finder, walk.key.data, walk.key.length,
                  [&](uint32 pos, uint32) { found = found || pos == at; });
    if (!found) die_input(db.path, "record not found by its own key at ", Num(at).text);
  }
  Counts c = count_slots(db);
  if (c.entries != records)
    die(permanent, db.path, ": entries in the tables: ", Num(c.entries).text,
        ", records: ", Num(records).text);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  start(info);
  int i = options(argc, argv, "", nullptr, nullptr);
  if (i >= argc) usage_error("no command");
  const char *command = argv[i];
  argc -= i;
  argv += i;
  subgetoptind = 1;
  subgetoptpos = 0;
  if (str_diff(command, "make") == 0) return make(argc, argv);
  if (str_diff(command, "get") == 0) return get(argc, argv);
  if (str_diff(command, "dump") == 0) return dump(argc, argv);
  if (str_diff(command, "stats") == 0) return stats(argc, argv);
  if (str_diff(command, "check") == 0) return check(argc, argv);
  usage_error("unknown command: ", command);
}
