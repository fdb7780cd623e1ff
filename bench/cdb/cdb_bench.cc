// The constant database against LMDB on the same 1,000,000 random pairs
// (keys of 8 to 40 bytes, data of 8 to 64): building a file (cdbmss versus
// one LMDB write transaction with MDB_NOSYNC), and lookups of present and
// absent keys from the page cache (cdb_seek and reading the data versus
// mdb_get and copying the data), and the same lookups through the mapped
// reader (cdbmap_get and copying the data). Counters: system calls per
// lookup, and the builder's peak memory per record, seen through this
// program's own alloc. A cold run of each reader evicts its file from the
// page cache and looks every key up once, counting the bytes the process
// made the kernel read from the disk and its page faults. A chain of
// dependent random reads over an area of the database's size gives the
// cost of one cache and TLB miss, the unit a lookup's time is made of.
#include "cdb/cdb.h"
#include "cdb/cdbmap.h"
#include "cdb/cdbmss.h"
#include "mem/alloc.h"
#include "unix/open.h"

#include <benchmark/benchmark.h>
#include <lmdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// ---- counting what the lookups cost -----------------------------------

namespace {
long syscalls;
std::size_t live, peak;
} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t n) {
  ++syscalls;
  return syscall(SYS_read, fd, buf, n);
}
extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t pos) {
  ++syscalls;
  return syscall(SYS_pread64, fd, buf, n, pos);
}
extern "C" off_t lseek(int fd, off_t pos, int whence) {
  ++syscalls;
  return syscall(SYS_lseek, fd, pos, whence);
}

char *alloc(unsigned int n) {
  auto *x = static_cast<std::size_t *>(std::malloc(16 + n));
  if (!x) {
    errno = ENOMEM;
    return nullptr;
  }
  *x = n;
  live += n;
  peak = std::max(peak, live);
  return reinterpret_cast<char *>(x) + 16;
}

void alloc_free(char *p) {
  auto *x = reinterpret_cast<std::size_t *>(p - 16);
  live -= *x;
  std::free(x);
}

namespace {

constexpr std::size_t records = 1000000;

struct Data {
  std::vector<std::string> keys, values, absent;
  std::vector<std::size_t> order; // lookup order of the keys
};

// The files' directory; a plain array, so that it outlives every object
// that may still use it when the program ends.
char dir[] = "/tmp/velmo-bench-cdb.XXXXXX";
bool made;

std::string random_string(std::mt19937 &rng, std::size_t min, std::size_t max) {
  std::string s(std::uniform_int_distribution<std::size_t>(min, max)(rng), '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

const Data &data() {
  static Data d = [] {
    Data d;
    std::mt19937 rng(42);
    for (std::size_t i = 0; i < records; ++i) {
      d.keys.push_back(random_string(rng, 8, 40));
      d.values.push_back(random_string(rng, 8, 64));
    }
    // Absent keys: one byte longer than any present key.
    for (std::size_t i = 0; i < records; ++i) d.absent.push_back(random_string(rng, 41, 41));
    d.order.resize(records);
    for (std::size_t i = 0; i < records; ++i) d.order[i] = i;
    std::shuffle(d.order.begin(), d.order.end(), rng);
    if (!mkdtemp(dir)) std::abort();
    made = true;
    return d;
  }();
  return d;
}

std::string cdb_path() { return std::string(dir) + "/db.cdb"; }
std::string lmdb_path() { return std::string(dir) + "/db.mdb"; }

void build_cdb() {
  const Data &d = data();
  static cdbmss c;
  int fd = open_trunc(cdb_path().c_str());
  if (fd == -1 || cdbmss_start(&c, fd) == -1) std::abort();
  for (std::size_t i = 0; i < records; ++i)
    if (cdbmss_add(&c, d.keys[i].data(), d.keys[i].size(), d.values[i].data(),
                   d.values[i].size()) == -1)
      std::abort();
  if (cdbmss_finish(&c) == -1) std::abort();
  close(fd);
}

MDB_env *open_lmdb(unsigned int flags) {
  MDB_env *env;
  if (mdb_env_create(&env) || mdb_env_set_mapsize(env, 1ul << 30) ||
      mdb_env_open(env, lmdb_path().c_str(), MDB_NOSUBDIR | flags, 0644))
    std::abort();
  return env;
}

void build_lmdb() {
  const Data &d = data();
  unlink(lmdb_path().c_str());
  unlink((lmdb_path() + "-lock").c_str());
  MDB_env *env = open_lmdb(MDB_NOSYNC);
  MDB_txn *txn;
  MDB_dbi dbi;
  if (mdb_txn_begin(env, nullptr, 0, &txn) || mdb_dbi_open(txn, nullptr, 0, &dbi)) std::abort();
  for (std::size_t i = 0; i < records; ++i) {
    MDB_val k{d.keys[i].size(), const_cast<char *>(d.keys[i].data())};
    MDB_val v{d.values[i].size(), const_cast<char *>(d.values[i].data())};
    if (mdb_put(txn, dbi, &k, &v, 0)) std::abort();
  }
  if (mdb_txn_commit(txn)) std::abort();
  mdb_env_close(env);
}

void BM_build_velmo(benchmark::State &state) {
  data();
  for (auto _ : state) {
    live = peak = 0;
    build_cdb();
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["peak_bytes_per_record"] = static_cast<double>(peak) / records;
}
BENCHMARK(BM_build_velmo)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_build_lmdb(benchmark::State &state) {
  data();
  for (auto _ : state) build_lmdb();
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_build_lmdb)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lookups run against files built once; every lookup takes the next key of
// the shuffled order, so neither side profits from repetition.
void lookups_velmo(benchmark::State &state, bool hits) {
  const Data &d = data();
  build_cdb();
  int fd = open_read(cdb_path().c_str());
  static char buf[64];
  std::size_t i = 0;
  long found = 0;
  long before = syscalls;
  for (auto _ : state) {
    const std::string &k = hits ? d.keys[d.order[i]] : d.absent[i];
    if (++i == records) i = 0;
    uint32 dlen;
    int r = cdb_seek(fd, k.data(), k.size(), &dlen);
    if (r == 1) {
      cdb_bread(fd, buf, static_cast<int>(dlen));
      ++found;
    }
    benchmark::DoNotOptimize(buf);
  }
  if (found != (hits ? state.iterations() : 0)) state.SkipWithError("wrong result");
  state.counters["syscalls_per_lookup"] =
      static_cast<double>(syscalls - before) / state.iterations();
  state.SetItemsProcessed(state.iterations());
  close(fd);
}

void lookups_lmdb(benchmark::State &state, bool hits) {
  const Data &d = data();
  build_lmdb();
  MDB_env *env = open_lmdb(MDB_RDONLY);
  MDB_txn *txn;
  MDB_dbi dbi;
  if (mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) || mdb_dbi_open(txn, nullptr, 0, &dbi))
    std::abort();
  static char buf[64];
  std::size_t i = 0;
  long found = 0;
  long before = syscalls;
  for (auto _ : state) {
    const std::string &k = hits ? d.keys[d.order[i]] : d.absent[i];
    if (++i == records) i = 0;
    MDB_val key{k.size(), const_cast<char *>(k.data())}, val;
    if (mdb_get(txn, dbi, &key, &val) == 0) {
      std::memcpy(buf, val.mv_data, val.mv_size);
      ++found;
    }
    benchmark::DoNotOptimize(buf);
  }
  if (found != (hits ? state.iterations() : 0)) state.SkipWithError("wrong result");
  state.counters["syscalls_per_lookup"] =
      static_cast<double>(syscalls - before) / state.iterations();
  state.SetItemsProcessed(state.iterations());
  mdb_txn_abort(txn);
  mdb_env_close(env);
}

void BM_hits_velmo(benchmark::State &state) { lookups_velmo(state, true); }
void BM_hits_lmdb(benchmark::State &state) { lookups_lmdb(state, true); }
void BM_misses_velmo(benchmark::State &state) { lookups_velmo(state, false); }
void BM_misses_lmdb(benchmark::State &state) { lookups_lmdb(state, false); }
BENCHMARK(BM_hits_velmo);
BENCHMARK(BM_hits_lmdb);
BENCHMARK(BM_misses_velmo);
BENCHMARK(BM_misses_lmdb);

void lookups_map(benchmark::State &state, bool hits) {
  const Data &d = data();
  build_cdb();
  int fd = open_read(cdb_path().c_str());
  cdbmap m;
  if (cdbmap_init(&m, fd) == -1) std::abort();
  close(fd);
  static char buf[64];
  std::size_t i = 0;
  long found = 0;
  long before = syscalls;
  for (auto _ : state) {
    const std::string &k = hits ? d.keys[d.order[i]] : d.absent[i];
    if (++i == records) i = 0;
    cdbmap_cursor c = {};
    const char *v;
    uint32 dlen;
    if (cdbmap_get(&m, k.data(), k.size(), &c, &v, &dlen) == 1) {
      std::memcpy(buf, v, dlen);
      ++found;
    }
    benchmark::DoNotOptimize(buf);
  }
  if (found != (hits ? state.iterations() : 0)) state.SkipWithError("wrong result");
  state.counters["syscalls_per_lookup"] =
      static_cast<double>(syscalls - before) / state.iterations();
  state.SetItemsProcessed(state.iterations());
  cdbmap_free(&m);
}

void BM_hits_map(benchmark::State &state) { lookups_map(state, true); }
void BM_misses_map(benchmark::State &state) { lookups_map(state, false); }
BENCHMARK(BM_hits_map);
BENCHMARK(BM_misses_map);

// Bytes this process had read from storage so far.
double storage_reads() {
  std::ifstream io("/proc/self/io");
  std::string name;
  double value;
  while (io >> name >> value)
    if (name == "read_bytes:") return value;
  return 0;
}

long major_faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_majflt;
}

// Drops the file's pages from the page cache; its size.
double evict(const std::string &path) {
  int fd = open_read(path.c_str());
  struct stat st;
  if (fd == -1 || fstat(fd, &st) == -1) std::abort();
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
  return static_cast<double>(st.st_size);
}

void cold_counters(benchmark::State &state, double size, double read, long faults) {
  state.counters["file_reads"] = read / size; // 1.0: every byte of the file once
  state.counters["major_faults"] = static_cast<double>(faults);
  state.counters["file_mb"] = size / 1e6;
  state.SetItemsProcessed(static_cast<long>(records) * state.iterations());
}

void BM_cold_hits_map(benchmark::State &state) {
  const Data &d = data();
  build_cdb();
  double size = 0, read = 0;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size = evict(cdb_path());
    double r0 = storage_reads();
    long f0 = major_faults();
    state.ResumeTiming();
    int fd = open_read(cdb_path().c_str());
    cdbmap m;
    if (cdbmap_init(&m, fd) == -1) std::abort();
    close(fd);
    long found = 0;
    for (std::size_t i : d.order) {
      cdbmap_cursor c = {};
      const char *v;
      uint32 dlen;
      found += cdbmap_get(&m, d.keys[i].data(), d.keys[i].size(), &c, &v, &dlen);
    }
    cdbmap_free(&m);
    if (found != static_cast<long>(records)) state.SkipWithError("wrong result");
    read = storage_reads() - r0;
    faults = major_faults() - f0;
  }
  cold_counters(state, size, read, faults);
}
BENCHMARK(BM_cold_hits_map)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_cold_hits_lmdb(benchmark::State &state) {
  const Data &d = data();
  build_lmdb();
  double size = 0, read = 0;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size = evict(lmdb_path());
    double r0 = storage_reads();
    long f0 = major_faults();
    state.ResumeTiming();
    MDB_env *env = open_lmdb(MDB_RDONLY);
    MDB_txn *txn;
    MDB_dbi dbi;
    if (mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) || mdb_dbi_open(txn, nullptr, 0, &dbi))
      std::abort();
    long found = 0;
    for (std::size_t i : d.order) {
      MDB_val key{d.keys[i].size(), const_cast<char *>(d.keys[i].data())}, val;
      found += mdb_get(txn, dbi, &key, &val) == 0;
    }
    mdb_txn_abort(txn);
    mdb_env_close(env);
    if (found != static_cast<long>(records)) state.SkipWithError("wrong result");
    read = storage_reads() - r0;
    faults = major_faults() - f0;
  }
  cold_counters(state, size, read, faults);
}
BENCHMARK(BM_cold_hits_lmdb)->Unit(benchmark::kMillisecond)->Iterations(1);

// One step of a random cycle through an area as large as the database:
// each read depends on the one before, like a lookup's slot and record.
void BM_random_read(benchmark::State &state) {
  build_cdb();
  struct stat st;
  if (stat(cdb_path().c_str(), &st) == -1) std::abort();
  std::size_t n = static_cast<std::size_t>(st.st_size) / 64; // one per cache line
  std::vector<std::uint32_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = static_cast<std::uint32_t>(i);
  std::shuffle(perm.begin() + 1, perm.end(), std::mt19937(7));
  std::vector<std::uint64_t> next(n * 8);
  for (std::size_t i = 0; i < n; ++i) next[8 * perm[i]] = 8 * perm[(i + 1) % n];
  std::uint64_t at = 0;
  for (auto _ : state) {
    at = next[at];
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_random_read);

// Removes the files once every benchmark has run.
struct Cleanup {
  ~Cleanup() {
    if (!made) return;
    for (const std::string &p : {cdb_path(), lmdb_path(), lmdb_path() + "-lock"}) unlink(p.c_str());
    rmdir(dir);
  }
} cleanup;

} // namespace
