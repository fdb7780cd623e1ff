// The DNS client against c-ares, in one run:
// - sequential address lookups of one name through the same dnsmasq on
//   loopback: dns_ip4 against ares_gethostbyname (DNS only, no search);
// - parsing the same set of answer packets: dns_ip4_packet against
//   ares_parse_a_reply;
// - sequential MX lookups, dns_mx against ares_query with
//   ares_parse_mx_reply, and AAAA lookups, dns_ip6 against
//   ares_gethostbyname with AF_INET6, of names with three records each;
//   both also with the transport's letter case and cookies turned off.
// The program runs itself again in a private network namespace, where it
// starts dnsmasq: no query can leave the machine.

#include "dns/dns.h"
#include "mem/alloc.h"

#include <ares.h>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netdb.h>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char server[] = "127.0.0.53";
const char name[] = "three.example.test";
const char mail_name[] = "mail.example.test";
const char six_name[] = "six.example.test";

[[noreturn]] void die(const char *why) {
  std::fprintf(stderr, "bench_dns: %s\n", why);
  std::exit(1);
}

// Runs twice: the first pass sets the variable and replaces the process with itself under unshare;
// the second finds the variable, which exec carries over, and brings up lo, since a new network
// namespace starts with it down. Without the variable the program would run itself again without
// end.
void enter_private_network(int argc, char **argv) {
  if (std::getenv("VELMO_DNS_BENCH_PRIVATE_NET")) {
    if (std::system("ip link set lo up") != 0) die("cannot bring up lo (Debian package iproute2)");
    return;
  }
  setenv("VELMO_DNS_BENCH_PRIVATE_NET", "1", 1);
  char self[4096];
  // readlink writes no terminator, so one byte of the buffer is held back for the NUL added below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) die("cannot find this program");
  self[n] = 0;
  // The -- keeps unshare from reading this program's own benchmark flags as its options.
  std::vector<char *> args = {const_cast<char *>("unshare"), const_cast<char *>("--net"),
                              const_cast<char *>("--mount"), const_cast<char *>("--"), self};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("unshare", args.data());
  die("cannot run unshare (Debian package util-linux)");
}

std::string dir;

// Writes the hosts and configuration files, starts dnsmasq on them and polls it with dns_ip4 until
// the expected answer comes. The caller must end and reap the returned process.
pid_t start_dnsmasq() {
  char templ[] = "/tmp/velmo-dns-bench.XXXXXX";
  if (!mkdtemp(templ)) die("mkdtemp");
  std::string d = dir = templ;
  // The temporary stream closes at the end of the statement, so the file is complete before
  // dnsmasq is started.
  std::ofstream(d + "/hosts") << "192.0.2.11 three.example.test\n192.0.2.12 three.example.test\n"
                                 "192.0.2.13 three.example.test\n"
                                 "2001:db8::11 six.example.test\n2001:db8::12 six.example.test\n"
                                 "2001:db8::13 six.example.test\n";
  std::ofstream(d + "/dnsmasq.conf")
      << "no-resolv\nno-hosts\nno-poll\nport=53\nlisten-address=" << server
      << "\nbind-interfaces\nlocal=/#/\naddn-hosts=" << d << "/hosts\nlocal-ttl=300\n"
      << "mx-host=mail.example.test,mx1.example.test,10\n"
      << "mx-host=mail.example.test,mx2.example.test,10\n"
      << "mx-host=mail.example.test,mx3.example.test,20\n";
  pid_t pid = fork();
  if (pid == 0) {
    std::string conf = "--conf-file=" + d + "/dnsmasq.conf";
    // With -k dnsmasq stays in the foreground, so pid remains the server itself: waitpid below
    // notices its exit, and main can stop it with kill.
    execl("/usr/sbin/dnsmasq", "dnsmasq", "-k", conf.c_str(), "--user=root",
          static_cast<char *>(nullptr));
    // Reached only if execl fails; _exit leaves without running exit handlers or flushing stream
    // buffers copied from the parent.
    _exit(127);
  }
  // Ready once it answers.
  setenv("VORNEXIP", server, 1);
  stralloc out = {}, in = {};
  stralloc_copys(&in, name);
  for (int i = 0; i < 100; ++i) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid)
      die("dnsmasq did not start (Debian package dnsmasq-base)");
    // Three addresses of 4 bytes each make 12; another length means the hosts file is not yet
    // served as written.
    if (dns_ip4(&out, &in) == 0 && out.length == 12) return pid;
    usleep(50000);
  }
  die("dnsmasq does not answer");
}

// Sets the rate counter every lookup benchmark reports.
void count_lookups(benchmark::State &state) {
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_velmo_dns_ip4(benchmark::State &state) {
  stralloc out = {}, in = {};
  stralloc_copys(&in, name);
  for (auto _ : state) {
    if (dns_ip4(&out, &in) == -1 || out.length != 12) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(out.data);
  }
  count_lookups(state);
}

// A failure stores -1 rather than leaving 0, so wait_for stops in either case and cares_lookups
// can tell the two apart.
void found(void *arg, int status, int, struct hostent *h) {
  *static_cast<int *>(arg) = status == ARES_SUCCESS && h && h->h_addr_list[2] ? 1 : -1;
}

// A channel asking only DNS, only the benchmark's server; null on failure.
ares_channel new_channel() {
  ares_channel channel;
  ares_options opts = {};
  // NOSEARCH sends the name as given, without trying search domains; the lookups value "b" leaves
  // out the hosts file.
  opts.flags = ARES_FLAG_NOSEARCH;
  opts.lookups = const_cast<char *>("b");
  if (ares_init_options(&channel, &opts, ARES_OPT_FLAGS | ARES_OPT_LOOKUPS) != ARES_SUCCESS)
    return nullptr;
  if (ares_set_servers_csv(channel, server) != ARES_SUCCESS) {
    ares_destroy(channel);
    return nullptr;
  }
  return channel;
}

// Runs the channel until the callback has set done.
void wait_for(ares_channel channel, const int &done) {
  while (!done) {
    fd_set r, w;
    FD_ZERO(&r);
    FD_ZERO(&w);
    // ares_fds gives the highest descriptor plus one, or 0 when no query is waiting; leaving then
    // with done still 0 makes the caller report a failed lookup rather than hang.
    int nfds = ares_fds(channel, &r, &w);
    if (!nfds) break;
    timeval tv, *tvp = ares_timeout(channel, nullptr, &tv);
    select(nfds, &r, &w, nullptr, tvp);
    // Called after a timeout too, since this is where c-ares resends or gives up on a late query.
    ares_process(channel, &r, &w);
  }
}

// Times one c-ares lookup per iteration: ask starts it on the channel with
// a callback that sets done to 1 for the expected answer.
template <typename Ask> void cares_lookups(benchmark::State &state, Ask ask) {
  ares_channel channel = new_channel();
  if (!channel) {
    state.SkipWithError("ares_init");
    return;
  }
  for (auto _ : state) {
    // The callback writes through a pointer to this local, so the wait must finish within the
    // iteration.
    int done = 0;
    ask(channel, &done);
    wait_for(channel, done);
    if (done != 1) state.SkipWithError("lookup failed");
  }
  count_lookups(state);
  ares_destroy(channel);
}

void BM_cares_gethostbyname(benchmark::State &state) {
  cares_lookups(
      state, [](ares_channel c, int *done) { ares_gethostbyname(c, name, AF_INET, found, done); });
}

void BM_velmo_dns_mx(benchmark::State &state) {
  stralloc out = {}, in = {};
  stralloc_copys(&in, mail_name);
  for (auto _ : state) {
    // Three exchanges: 2 + 17 bytes each.
    if (dns_mx(&out, &in) != DNS_MX_FOUND || out.length != 57) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(out.data);
  }
  count_lookups(state);
}

// ares_query hands over the raw packet, so parsing it is part of the timed work. The result starts
// as -1 and is stored last: a bad status, a parse error or a count other than 3 ends the wait as a
// failure.
void mx_found(void *arg, int status, int, unsigned char *answer, int length) {
  int result = -1;
  ares_mx_reply *mx = nullptr;
  if (status == ARES_SUCCESS && ares_parse_mx_reply(answer, length, &mx) == ARES_SUCCESS) {
    int n = 0;
    for (ares_mx_reply *m = mx; m; m = m->next) ++n;
    if (n == 3) result = 1;
  }
  if (mx) ares_free_data(mx);
  *static_cast<int *>(arg) = result;
}

void BM_cares_query_mx(benchmark::State &state) {
  cares_lookups(state, [](ares_channel c, int *done) {
    ares_query(c, mail_name, 1 /* IN */, 15 /* MX */, mx_found, done);
  });
}

void BM_velmo_dns_ip6(benchmark::State &state) {
  stralloc out = {}, in = {};
  stralloc_copys(&in, six_name);
  for (auto _ : state) {
    // Three addresses of 16 bytes each make 48.
    if (dns_ip6(&out, &in) == -1 || out.length != 48) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(out.data);
  }
  count_lookups(state);
}

// The same MX and AAAA lookups with the transport's random letter case and
// cookies turned off: what those defences cost.
template <void (*Lookups)(benchmark::State &)> void defences_off(benchmark::State &state) {
  // Set and removed around each run, so the benchmarks that follow have the defences on again.
  setenv("VORNEXDNSOFF", "0x20 cookies", 1);
  Lookups(state);
  unsetenv("VORNEXDNSOFF");
}

void BM_cares_gethostbyname6(benchmark::State &state) {
  cares_lookups(state, [](ares_channel c, int *done) {
    ares_gethostbyname(c, six_name, AF_INET6, found, done);
  });
}

// Answers as a resolver sends them: the question, a compressed owner name,
// sometimes an alias first, then 1 to 8 address records.
const std::vector<std::string> &packets() {
  // Built at the first call and shared by both parsers: four record counts, without and with an
  // alias, give 8 packets holding 2 * (1 + 2 + 4 + 8) = 30 addresses.
  static std::vector<std::string> all = [] {
    std::vector<std::string> v;
    auto u16 = [](unsigned int x) {
      return std::string{static_cast<char>(x >> 8), static_cast<char>(x & 255)};
    };
    // The length is passed because the name ends in a NUL, which the plain constructor would drop:
    // 4 + 8 + 4 + 1 = 17 bytes, then type A and class IN, 21 in all.
    std::string q = std::string("\3www\7example\3com\0", 17) + u16(1) + u16(1);
    for (int alias = 0; alias < 2; ++alias)
      for (int n : {1, 2, 4, 8}) {
        std::string answers;
        // A compression pointer to offset 12, where the question's name starts right after the
        // 12-byte header.
        std::string owner = "\xc0\x0c";
        if (alias) {
          std::string target = std::string("\3cdn\7example\3net\0", 17);
          answers += owner + u16(5) + u16(1) + std::string("\0\0\1\0", 4) + u16(17) + target;
          // The address records now belong to the alias target, which starts after the header
          // (12), the question (21) and the alias record's fixed fields (2 + 2 + 2 + 4 + 2 = 12):
          // offset 45, which fits in the pointer's low byte.
          owner = "\xc0" + std::string(1, static_cast<char>(12 + 21 + 12));
        }
        for (int i = 0; i < n; ++i)
          answers += owner + u16(1) + u16(1) + std::string("\0\0\1\0", 4) + u16(4) +
                     std::string{static_cast<char>(192), 0, 2, static_cast<char>(i + 1)};
        // The id, the flags of an error-free response with recursion, then the counts; an alias is
        // an answer too, so 8 addresses behind one are announced as 9.
        v.push_back(u16(1) + u16(0x8180) + u16(1) + u16(n + alias) + u16(0) + u16(0) + q + answers);
      }
    return v;
  }();
  return all;
}

void BM_velmo_dns_ip4_packet(benchmark::State &state) {
  stralloc out = {};
  std::size_t addresses = 0;
  for (auto _ : state)
    for (const auto &p : packets()) {
      if (dns_ip4_packet(&out, p.data(), static_cast<unsigned int>(p.size())) == -1)
        state.SkipWithError("parse");
      addresses += out.length / 4;
    }
  benchmark::DoNotOptimize(addresses);
  state.counters["packets/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * packets().size()), benchmark::Counter::kIsRate);
  alloc_free(out.data);
}

void BM_cares_parse_a_reply(benchmark::State &state) {
  std::size_t addresses = 0;
  for (auto _ : state)
    for (const auto &p : packets()) {
      hostent *h = nullptr;
      if (ares_parse_a_reply(reinterpret_cast<const unsigned char *>(p.data()),
                             static_cast<int>(p.size()), &h, nullptr, nullptr) != ARES_SUCCESS)
        state.SkipWithError("parse");
      for (char **a = h->h_addr_list; *a; ++a) ++addresses;
      ares_free_hostent(h);
    }
  benchmark::DoNotOptimize(addresses);
  state.counters["packets/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * packets().size()), benchmark::Counter::kIsRate);
}

// The lookups spend time waiting for dnsmasq, which this process's CPU time would leave out; hence
// real time here, but not for the parsers below.
BENCHMARK(BM_velmo_dns_ip4)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_cares_gethostbyname)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_velmo_dns_mx)->MinTime(2.0)->UseRealTime();
BENCHMARK(defences_off<BM_velmo_dns_mx>)
    ->Name("BM_velmo_dns_mx_defences_off")
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_cares_query_mx)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_velmo_dns_ip6)->MinTime(2.0)->UseRealTime();
BENCHMARK(defences_off<BM_velmo_dns_ip6>)
    ->Name("BM_velmo_dns_ip6_defences_off")
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_cares_gethostbyname6)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_velmo_dns_ip4_packet);
BENCHMARK(BM_cares_parse_a_reply);

} // namespace

// Running itself again comes first: it needs the untouched arguments (benchmark::Initialize
// removes the flags it knows) and would discard anything set up before. dnsmasq must answer before
// a benchmark starts, and is reaped before its directory is removed.
int main(int argc, char **argv) {
  enter_private_network(argc, argv);
  if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) die("ares_library_init");
  pid_t dnsmasq = start_dnsmasq();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kill(dnsmasq, SIGTERM);
  waitpid(dnsmasq, nullptr, 0);
  std::system(("rm -rf '" + dir + "'").c_str());
  ares_library_cleanup();
  return 0;
}
