// Byte, case and number primitives and string appends, each beside its
// anchor on the same data.

#include "base/byte.h"
#include "base/case.h"
#include "base/fmt.h"
#include "base/scan.h"
#include "mem/alloc.h"
#include "mem/stralloc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Compares small building blocks with their standard counterparts: number formatting and parsing,
// string appends, byte search, and exact and case-blind comparison. Inputs come from generators
// with fixed seeds, so both sides of a pair work on identical data, and they are built before
// timing starts. Searches and comparisons run once per fixed size and once over a shared mix of
// lengths, which goes through one common timing loop.
std::vector<unsigned long> numbers() {
  std::mt19937_64 rng(1);
  std::vector<unsigned long> v(4096);
  // Mixed magnitudes, as in file names, ports, sizes and times.
  for (auto &x : v) x = rng() >> (rng() % 64);
  return v;
}

void BM_fmt_ulong(benchmark::State &state) {
  auto v = numbers();
  char buf[FMT_ULONG];
  for (auto _ : state)
    for (unsigned long x : v) {
      benchmark::DoNotOptimize(fmt_ulong(buf, x));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_fmt_ulong);

void BM_to_chars(benchmark::State &state) {
  auto v = numbers();
  char buf[FMT_ULONG];
  for (auto _ : state)
    for (unsigned long x : v) {
      // to_chars writes no terminator and reports the end as a pointer, which is the result kept
      // here.
      benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, x).ptr);
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_to_chars);

std::vector<std::string> texts() {
  std::vector<std::string> t;
  for (unsigned long x : numbers()) t.push_back(std::to_string(x));
  return t;
}

void BM_scan_ulong(benchmark::State &state) {
  auto t = texts();
  unsigned long u;
  for (auto _ : state)
    for (const auto &s : t) {
      // scan_ulong is given no length, so it has to find the end of the digits itself; c_str()
      // provides the terminating zero. from_chars below is handed the end instead.
      benchmark::DoNotOptimize(scan_ulong(s.c_str(), &u));
      // The parsed value is marked as used too, or the compiler could drop the work that produces
      // it and keep only the returned length.
      benchmark::DoNotOptimize(u);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(t.size()));
}
BENCHMARK(BM_scan_ulong);

void BM_from_chars(benchmark::State &state) {
  auto t = texts();
  unsigned long u;
  for (auto _ : state)
    for (const auto &s : t) {
      benchmark::DoNotOptimize(std::from_chars(s.data(), s.data() + s.size(), u).ptr);
      benchmark::DoNotOptimize(u);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(t.size()));
}
BENCHMARK(BM_from_chars);

// Appends of 1 to 64 bytes, 10^6 of them. Warm: into a string that keeps
// its area from the previous run, the way programs reuse their strings.
// Cold: into a fresh string, so the growth steps are part of the cost.
std::vector<unsigned int> piece_sizes() {
  std::mt19937 rng(2);
  std::vector<unsigned int> v(1000000);
  // The remainder is 0 to 63, so sizes run from 1 to 64 and average 32.5, about 32.5 MB for one
  // fill.
  for (auto &x : v) x = 1 + rng() % 64;
  return v;
}

// 64 characters and the terminator, so the largest piece, 64 bytes, still lies inside the text.
const char source[65] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void fill(stralloc *sa, const std::vector<unsigned int> &sizes) {
  stralloc_copys(sa, "");
  for (unsigned int n : sizes) stralloc_catb(sa, source, n);
}

void fill(std::string *s, const std::vector<unsigned int> &sizes) {
  // clear() drops the contents but in the common libraries keeps the capacity, so a later fill
  // with the same sizes needs no new memory.
  s->clear();
  for (unsigned int n : sizes) s->append(source, n);
}

void BM_stralloc_catb_warm(benchmark::State &state) {
  auto sizes = piece_sizes();
  stralloc sa = {};
  // This untimed fill does all the growing; the timed ones repeat the same sizes and so reach the
  // same final length.
  fill(&sa, sizes);
  for (auto _ : state) {
    fill(&sa, sizes);
    benchmark::DoNotOptimize(sa.data);
  }
  alloc_free(sa.data);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sizes.size()));
}
BENCHMARK(BM_stralloc_catb_warm);

void BM_string_append_warm(benchmark::State &state) {
  auto sizes = piece_sizes();
  std::string s;
  fill(&s, sizes);
  for (auto _ : state) {
    fill(&s, sizes);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sizes.size()));
}
BENCHMARK(BM_string_append_warm);

void BM_stralloc_catb_cold(benchmark::State &state) {
  auto sizes = piece_sizes();
  for (auto _ : state) {
    // Starts with no area in each iteration, so every growth step is timed.
    stralloc sa = {};
    fill(&sa, sizes);
    benchmark::DoNotOptimize(sa.data);
    // Freed inside the loop, both to release each iteration's area and to match the std::string
    // version, whose destructor is timed as well.
    alloc_free(sa.data);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sizes.size()));
}
// Fixes the count instead of letting the library choose it: five fills, 5 million appends.
BENCHMARK(BM_stralloc_catb_cold)->Iterations(5);

void BM_string_append_cold(benchmark::State &state) {
  auto sizes = piece_sizes();
  for (auto _ : state) {
    std::string s;
    fill(&s, sizes);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(sizes.size()));
}
BENCHMARK(BM_string_append_cold)->Iterations(5);

// Searches that find nothing and comparisons whose areas differ only in
// their last byte: each runs to the end of the area, the worst case. Fixed
// sizes, and a mix of 1024 lengths from 4 to 8191 bytes, each octave
// (4-7, 8-15, ..., 4096-8191) equally often, in random order; each area of
// the mix is the last n bytes of an 8192-byte one, so its start varies.
void area_args(benchmark::internal::Benchmark *b) {
  // Each value becomes a separate run, which reads it back as state.range(0).
  for (long n : {8L, 16L, 40L, 100L, 256L, 4096L, 65536L}) b->Arg(n);
}

struct Mix {
  // Parallel arrays: entry k of each describes one area, and offset plus length is 8192.
  std::vector<unsigned int> lengths, offsets;
};

// Built on the first call and shared afterwards, so every mix benchmark sees the same areas in the
// same order.
const Mix &mix() {
  static Mix m = [] {
    Mix m;
    std::mt19937 rng(3);
    for (int i = 0; i < 1024; ++i) {
      unsigned int octave = 2 + static_cast<unsigned int>(i % 11);
      // Octave 2 gives 4 plus 0 to 3, so 4 to 7; octave 12 gives 4096 plus 0 to 4095, so up to
      // 8191. As 1024 is 93 times 11 plus 1, octave 2 is drawn 94 times and the others 93.
      m.lengths.push_back((1u << octave) + rng() % (1u << octave));
    }
    std::shuffle(m.lengths.begin(), m.lengths.end(), rng);
    // Done after the shuffle so that offsets stay paired with their lengths: a length of 5 gives
    // offset 8187.
    for (unsigned int n : m.lengths) m.offsets.push_back(8192 - n);
    return m;
  }();
  return m;
}

// Runs f(offset, length) over the mix; bytes counted as the areas' total.
template <typename F> void over_mix(benchmark::State &state, F f) {
  const Mix &m = mix();
  long bytes = 0;
  for (unsigned int n : m.lengths) bytes += n;
  for (auto _ : state)
    for (std::size_t k = 0; k < m.lengths.size(); ++k)
      benchmark::DoNotOptimize(f(m.offsets[k], m.lengths[k]));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(m.lengths.size()));
}

void BM_byte_chr(benchmark::State &state) {
  std::string a(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    // Makes the compiler assume the bytes may have changed, so it can't work out the search once
    // and reuse the answer in later iterations.
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(byte_chr(a.data(), static_cast<unsigned int>(a.size()), 'z'));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_byte_chr)->Apply(area_args);

void BM_memchr(benchmark::State &state) {
  std::string a(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(memchr(a.data(), 'z', a.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_memchr)->Apply(area_args);

void BM_byte_chr_mix(benchmark::State &state) {
  std::string a(8192, 'a');
  // at + n is 8192 for each area, so the search ends exactly at the end of a.
  over_mix(state, [&](unsigned int at, unsigned int n) { return byte_chr(a.data() + at, n, 'z'); });
}
BENCHMARK(BM_byte_chr_mix);

void BM_memchr_mix(benchmark::State &state) {
  std::string a(8192, 'a');
  over_mix(state, [&](unsigned int at, unsigned int n) { return memchr(a.data() + at, 'z', n); });
}
BENCHMARK(BM_memchr_mix);

// Two areas of n bytes, equal but for the last byte.
std::pair<std::string, std::string> last_differs(std::string a) {
  std::string b = a;
  // Needs a non-empty string; the smallest size in use is 8. Here 'a' becomes 'b'.
  b.back() = static_cast<char>(b.back() + 1);
  return {a, b};
}

void BM_byte_diff(benchmark::State &state) {
  auto [a, b] = last_differs(std::string(static_cast<size_t>(state.range(0)), 'a'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(byte_diff(a.data(), static_cast<unsigned int>(a.size()), b.data()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_byte_diff)->Apply(area_args);

void BM_memcmp(benchmark::State &state) {
  auto [a, b] = last_differs(std::string(static_cast<size_t>(state.range(0)), 'a'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(memcmp(a.data(), b.data(), a.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_memcmp)->Apply(area_args);

void BM_byte_diff_mix(benchmark::State &state) {
  std::string a(8192, 'a'), b(8192, 'a');
  // One changed byte serves the whole mix: each area ends at byte 8192, so each pair differs in
  // its last byte and nowhere else.
  b.back() = 'b';
  over_mix(state, [&](unsigned int at, unsigned int n) {
    return byte_diff(a.data() + at, n, b.data() + at);
  });
}
BENCHMARK(BM_byte_diff_mix);

void BM_memcmp_mix(benchmark::State &state) {
  std::string a(8192, 'a'), b(8192, 'a');
  b.back() = 'b';
  over_mix(state, [&](unsigned int at, unsigned int n) {
    return memcmp(a.data() + at, b.data() + at, n);
  });
}
BENCHMARK(BM_memcmp_mix);

std::string mixed_case(size_t n, bool upper) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>("abcdefghijklmnopqrstuvwxyz.-0123"[i % 32]);
    // Raises letters at every third position; 32 is the ASCII distance from 'a' to 'A'. The
    // pattern repeats every 32 characters, which 3 does not divide, so the capitals shift: 'a' and
    // 'd' in the first round, 'b' and 'e' in the second.
    if (upper && c >= 'a' && c <= 'z' && i % 3 == 0) c = static_cast<char>(c - 32);
    s.push_back(c);
  }
  return s;
}

// Equal up to letter case, but for the last byte.
std::pair<std::string, std::string> case_pair(size_t n) {
  std::string a = mixed_case(n, false), b = mixed_case(n, true);
  // b ends in '3' or '4' and a in '1', characters without case, so folding can't make them equal.
  b.back() = b.back() == '3' ? '4' : '3';
  a.back() = '1';
  return {a, b};
}

void BM_case_diffb(benchmark::State &state) {
  auto [a, b] = case_pair(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(case_diffb(a.data(), static_cast<unsigned int>(a.size()), b.data()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_case_diffb)->Apply(area_args);

void BM_strncasecmp(benchmark::State &state) {
  auto [a, b] = case_pair(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    // strncasecmp would also stop at a zero byte, but mixed_case produces none, so it runs the
    // full length.
    benchmark::DoNotOptimize(strncasecmp(a.data(), b.data(), a.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_strncasecmp)->Apply(area_args);

void BM_case_diffb_mix(benchmark::State &state) {
  std::string a = mixed_case(8192, false), b = mixed_case(8192, true);
  // At index 8191 the pattern gives '3', so a ends in '3' and b in '#', which differ under any
  // case folding.
  b.back() = '#';
  over_mix(state, [&](unsigned int at, unsigned int n) {
    return case_diffb(a.data() + at, n, b.data() + at);
  });
}
BENCHMARK(BM_case_diffb_mix);

void BM_strncasecmp_mix(benchmark::State &state) {
  std::string a = mixed_case(8192, false), b = mixed_case(8192, true);
  b.back() = '#';
  over_mix(state, [&](unsigned int at, unsigned int n) {
    return strncasecmp(a.data() + at, b.data() + at, n);
  });
}
BENCHMARK(BM_strncasecmp_mix);

} // namespace
