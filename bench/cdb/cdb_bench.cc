// The constant database against LMDB on the same 1,000,000 random pairs
// (keys of 8 to 40 bytes, data of 8 to 64): building a file (cdbmss versus
// one LMDB write transaction with MDB_NOSYNC), and lookups of present and
// absent keys from the page cache (cdb_seek and reading the data versus
// mdb_get and copying the data). Counters: system calls per lookup, and the
// builder's peak memory per record, seen through this program's own alloc.
#include "cdb/cdb.h"
#include "cdb/cdbmss.h"
#include "mem/alloc.h"
#include "unix/open.h"

#include <benchmark/benchmark.h>
#include <lmdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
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

// Removes the files once every benchmark has run.
struct Cleanup {
  ~Cleanup() {
    if (!made) return;
    for (const std::string &p : {cdb_path(), lmdb_path(), lmdb_path() + "-lock"}) unlink(p.c_str());
    rmdir(dir);
  }
} cleanup;

} // namespace
