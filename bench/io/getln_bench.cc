// Reading a 256 MB page-cached file of mail-like lines: getln and getln2 on
// a substdio stream with an 8192-byte area, beside glibc getline and
// std::getline on an ifstream.

#include "bench/io/data.h"
#include "io/getln.h"
#include "io/substdio.h"
#include "mem/alloc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const velmo::bench::TempFile &data() {
  static velmo::bench::TempFile f(velmo::bench::mail_file(256));
  return f;
}

void report(benchmark::State &state, unsigned long bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_getln(benchmark::State &state) {
  data(); // made before the clock starts
  static char area[8192];
  stralloc line = {};
  unsigned long bytes = 0;
  for (auto _ : state) {
    int fd = open(data().path.c_str(), O_RDONLY);
    substdio ss;
    substdio_fdbuf(&ss, substdio_sysread, fd, area, sizeof area);
    bytes = 0;
    for (int match = 1; match;) {
      if (getln(&ss, &line, &match, '\n') == -1) std::abort();
      bytes += line.length;
    }
    close(fd);
    benchmark::DoNotOptimize(bytes);
  }
  alloc_free(line.data);
  report(state, bytes);
}
BENCHMARK(BM_getln)->Unit(benchmark::kMillisecond);

void BM_getln2(benchmark::State &state) {
  data(); // made before the clock starts
  static char area[8192];
  stralloc part = {};
  unsigned long bytes = 0;
  for (auto _ : state) {
    int fd = open(data().path.c_str(), O_RDONLY);
    substdio ss;
    substdio_fdbuf(&ss, substdio_sysread, fd, area, sizeof area);
    bytes = 0;
    for (;;) {
      char *piece;
      unsigned int len;
      if (getln2(&ss, &part, &piece, &len, '\n') == -1) std::abort();
      bytes += part.length + len;
      if (!len) break;
    }
    close(fd);
    benchmark::DoNotOptimize(bytes);
  }
  alloc_free(part.data);
  report(state, bytes);
}
BENCHMARK(BM_getln2)->Unit(benchmark::kMillisecond);

// glibc getline as it is ordinarily used (stdio's own buffer, the
// file's block size), and with an 8192-byte buffer like the stream's area.
void getline_run(benchmark::State &state, bool area8192) {
  data(); // made before the clock starts
  static char area[8192];
  char *line = nullptr;
  size_t cap = 0;
  unsigned long bytes = 0;
  for (auto _ : state) {
    FILE *f = fopen(data().path.c_str(), "r");
    if (!f || (area8192 && setvbuf(f, area, _IOFBF, sizeof area))) std::abort();
    bytes = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) > 0) bytes += static_cast<unsigned long>(n);
    fclose(f);
    benchmark::DoNotOptimize(bytes);
  }
  free(line);
  report(state, bytes);
}
void BM_getline(benchmark::State &state) { getline_run(state, false); }
void BM_getline_area8192(benchmark::State &state) { getline_run(state, true); }
BENCHMARK(BM_getline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_getline_area8192)->Unit(benchmark::kMillisecond);

void BM_std_getline(benchmark::State &state) {
  data(); // made before the clock starts
  std::string line;
  unsigned long bytes = 0;
  for (auto _ : state) {
    std::ifstream in(data().path, std::ios::binary);
    bytes = 0;
    while (std::getline(in, line)) bytes += line.size() + 1;
    benchmark::DoNotOptimize(bytes);
  }
  report(state, bytes);
}
BENCHMARK(BM_std_getline)->Unit(benchmark::kMillisecond);

} // namespace
