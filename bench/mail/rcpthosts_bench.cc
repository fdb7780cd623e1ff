// Recipient-host checks against a 100,000-entry control/rcpthosts and a
// 1,000,000-entry control/morercpthosts.cdb, and the constant-string set
// against std::unordered_set<std::string_view> on the same entries.

#include "mail/constmap.h"
#include "mail/rcpthosts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr int list_entries = 100000;
constexpr int db_entries = 1000000;
// Must stay a power of two: the loops wrap their index with & (queries - 1), so after 65535 comes
// 0 again.
constexpr size_t queries = 1 << 16;

// Names are spread over 97 parent domains; 100 gives mx100.list3.example.
std::string list_domain(int i) {
  return "mx" + std::to_string(i) + ".list" + std::to_string(i % 97) + ".example";
}
std::string db_domain(int i) {
  return "host" + std::to_string(i) + ".db" + std::to_string(i % 89) + ".example";
}
// Neither generator above makes such a name, so every index is a miss.
std::string missing_domain(int i) {
  return "nobody" + std::to_string(i) + ".none" + std::to_string(i % 83) + ".example";
}

// Formats all queries ahead of the timed loop. The remainder keeps the index in 0 to range - 1, so
// a range equal to the number of entries written yields only names that exist.
std::vector<std::string> addresses(std::string (*domain)(int), int range) {
  std::mt19937 rng(42);
  std::vector<std::string> a;
  for (size_t i = 0; i < queries; ++i)
    a.push_back("user@" + domain(static_cast<int>(rng() % range)));
  return a;
}

// Builds the home directory once, with the tool an administrator uses for
// the database, and enters it.
void setup_home() {
  static bool done = false;
  if (done) return;
  // Can be set before the work is done, because a failed setup exits the process.
  done = true;
  char tmpl[] = "/tmp/velmo-rcpthosts-XXXXXX";
  // Static, so the exit handler can use it without a capture; the handler is registered after the
  // string is built and so runs before it is destroyed.
  static std::string home = mkdtemp(tmpl);
  std::atexit([] { (void)!std::system(("rm -rf " + home).c_str()); });
  std::string control = home + "/control";
  mkdir(control.c_str(), 0755);
  {
    // The inner block closes both files, which flushes them before velmo-cdb reads the keys.
    std::ofstream list(control + "/rcpthosts");
    list << "# benchmark list\n";
    for (int i = 0; i < list_entries; ++i) list << list_domain(i) << "\n";
    std::ofstream keys(home + "/keys");
    for (int i = 0; i < db_entries; ++i) keys << db_domain(i) << "\n";
  }
  std::string cmd = std::string(VELMO_BIN) + "/velmo-cdb make -k -l " + control +
                    "/morercpthosts.cdb " + home + "/keys";
  // The order matters: the database is made first, then the directory is entered, and only then
  // does rcpthosts_init run.
  if (std::system(cmd.c_str()) != 0 || chdir(home.c_str()) == -1 || rcpthosts_init() != 0) {
    std::fprintf(stderr, "cannot set up %s (is velmo-cdb built?)\n", home.c_str());
    std::exit(1);
  }
}

void run_checks(benchmark::State &state, std::string (*domain)(int), int range, int want) {
  setup_home();
  const std::vector<std::string> a = addresses(domain, range);
  size_t i = 0;
  for (auto _ : state) {
    const std::string &q = a[i++ & (queries - 1)];
    int r = rcpthosts(q.data(), static_cast<int>(q.size()));
    // Checking each answer keeps a broken setup from passing as a fast lookup.
    if (r != want) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_rcpthosts_list_hit(benchmark::State &s) { run_checks(s, list_domain, list_entries, 1); }
void BM_rcpthosts_db_hit(benchmark::State &s) { run_checks(s, db_domain, db_entries, 1); }
void BM_rcpthosts_miss(benchmark::State &s) { run_checks(s, missing_domain, db_entries, 0); }
BENCHMARK(BM_rcpthosts_list_hit);
BENCHMARK(BM_rcpthosts_db_hit);
BENCHMARK(BM_rcpthosts_miss);

// The same 100,000 entries in both sets; lookups are half hits, half misses.
struct Sets {
  // Entries one after another, each ended by a NUL, as handed to constmap_init.
  std::string text;
  std::vector<std::string> entries;
  std::vector<std::string> lookups;
  // The views point into the strings of entries, which must not change or move while this set is
  // in use.
  std::unordered_set<std::string_view> anchor;
  struct constmap map = {};

  Sets() {
    for (int i = 0; i < list_entries; ++i) {
      entries.push_back(list_domain(i));
      text += entries.back() + '\0';
    }
    // A separate loop, since growing entries could move the strings and leave earlier views
    // dangling.
    for (const auto &e : entries) anchor.insert(e);
    if (!constmap_init(&map, text.data(), static_cast<unsigned int>(text.size()), 0)) std::exit(1);
    std::mt19937 rng(7);
    // Odd positions are hits and even ones misses, so both outcomes alternate.
    for (size_t i = 0; i < queries; ++i)
      lookups.push_back(i % 2 ? list_domain(static_cast<int>(rng() % list_entries))
                              : missing_domain(static_cast<int>(rng() % list_entries)));
  }
};

// Both benchmarks share this one object, built on first use, and so get identical lookups in the
// same order.
Sets &sets() {
  static Sets s;
  return s;
}

void BM_constmap(benchmark::State &state) {
  Sets &s = sets();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string &q = s.lookups[i++ & (queries - 1)];
    // A non-null result counts as a hit; the sum keeps the lookups from being optimized away.
    found += constmap(&s.map, q.data(), static_cast<unsigned int>(q.size())) != nullptr;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_unordered_set(benchmark::State &state) {
  Sets &s = sets();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string &q = s.lookups[i++ & (queries - 1)];
    found += s.anchor.find(std::string_view(q)) != s.anchor.end();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_constmap);
BENCHMARK(BM_unordered_set);

} // namespace
