// IPv6 text in and out beside the C library's inet_pton and inet_ntop, on
// the same addresses: short, full, mapped and with a run of zeros.

#include "base/ip6.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

// Times text-to-binary and binary-to-text conversion of one fixed set of addresses, pairing each
// project routine with its C library counterpart. The scanning runs read the texts directly; the
// formatting runs first turn them into raw 16-byte addresses, outside the timed loop. One
// iteration is a pass over the whole set, and the rate is reported per address.
const std::vector<std::string> texts = {
    "::1",
    "2001:db8::1",
    "fe80::1ff:fe23:4567:890a",
    "2001:db8:85a3:8d3:1319:8a2e:370:7348",
    "::ffff:192.0.2.128",
    "2001:db8:0:0:1:0:0:1",
    "64:ff9b::c000:221",
    "ff02::fb",
};

std::vector<std::string> addresses() {
  std::vector<std::string> v;
  for (const auto &t : texts) {
    char ip[16];
    inet_pton(AF_INET6, t.c_str(), ip);
    // The explicit length keeps zero bytes: ::1 is fifteen zero bytes and then a 1, which a plain
    // C-string constructor would cut to nothing.
    v.emplace_back(ip, 16);
  }
  return v;
}

void BM_ip6_scan(benchmark::State &state) {
  char ip[16];
  for (auto _ : state)
    for (const auto &t : texts) {
      benchmark::DoNotOptimize(ip6_scan(t.c_str(), ip));
      // Makes the compiler take memory as read here, so the bytes stored in ip count as used for
      // each text.
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_ip6_scan);

void BM_inet_pton(benchmark::State &state) {
  char ip[16];
  for (auto _ : state)
    for (const auto &t : texts) {
      benchmark::DoNotOptimize(inet_pton(AF_INET6, t.c_str(), ip));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_inet_pton);

void BM_ip6_fmt(benchmark::State &state) {
  auto v = addresses();
  char buf[IP6_FMT];
  for (auto _ : state)
    for (const auto &a : v) {
      benchmark::DoNotOptimize(ip6_fmt(buf, a.data()));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_ip6_fmt);

void BM_inet_ntop(benchmark::State &state) {
  auto v = addresses();
  char buf[INET6_ADDRSTRLEN];
  for (auto _ : state)
    for (const auto &a : v) {
      benchmark::DoNotOptimize(inet_ntop(AF_INET6, a.data(), buf, sizeof buf));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}
BENCHMARK(BM_inet_ntop);

} // namespace
