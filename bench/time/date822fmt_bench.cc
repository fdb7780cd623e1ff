// date822fmt against localtime_r and strftime writing the same text, both
// from a seconds count in a zone with summer time.
#include "time/date822fmt.h"
#include "time/datetime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

void in_zone() {
  setenv("TZ", "America/Los_Angeles", 1);
  tzset();
}

constexpr long first = 1057347296;

void BM_date822fmt(benchmark::State &state) {
  in_zone();
  char buf[DATE822FMT];
  long t = first;
  for (auto _ : state) {
    datetime dt;
    datetime_tai(&dt, t);
    benchmark::DoNotOptimize(date822fmt(buf, &dt));
    benchmark::DoNotOptimize(buf);
    t += 3607;
  }
}

void BM_strftime(benchmark::State &state) {
  in_zone();
  char buf[DATE822FMT];
  long t = first;
  for (auto _ : state) {
    std::time_t tt = t;
    std::tm tm;
    localtime_r(&tt, &tm);
    benchmark::DoNotOptimize(std::strftime(buf, sizeof buf, "%-d %b %Y %H:%M:%S %z\n", &tm));
    benchmark::DoNotOptimize(buf);
    t += 3607;
  }
}

} // namespace

BENCHMARK(BM_date822fmt);
BENCHMARK(BM_strftime);
