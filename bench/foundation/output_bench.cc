// 16-byte puts through an 8192-byte area onto /dev/null, beside stdio with
// an 8192-byte buffer, locked and unlocked.

#include "io/buffer.h"
#include "io/substdio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Measures the cost of many small buffered writes through four output layers that share the same
// piece, count and buffer size. Each iteration puts 65536 pieces of 16 bytes, 1 MiB in all, so an
// 8192-byte area takes 512 pieces and fills 128 times. The flush inside the timed loop makes each
// iteration pay for its own output and leaves nothing over for the next.
constexpr int puts_per_run = 1 << 16;
const char piece[17] = "0123456789abcdef";

int devnull() {
  int fd = open("/dev/null", O_WRONLY);
  if (fd == -1) std::abort();
  return fd;
}

void BM_substdio_put(benchmark::State &state) {
  int fd = devnull();
  static char area[8192];
  substdio ss;
  substdio_fdbuf(&ss, substdio_syswrite, fd, area, sizeof area);
  for (auto _ : state) {
    for (int i = 0; i < puts_per_run; ++i) substdio_put(&ss, piece, 16);
    substdio_flush(&ss);
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * puts_per_run * 16L);
}
BENCHMARK(BM_substdio_put);

void BM_buffer_put(benchmark::State &state) {
  int fd = devnull();
  static char area[8192];
  buffer b;
  buffer_init(&b, buffer_syswrite, fd, area, sizeof area);
  for (auto _ : state) {
    for (int i = 0; i < puts_per_run; ++i) buffer_put(&b, piece, 16);
    buffer_flush(&b);
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * puts_per_run * 16L);
}
BENCHMARK(BM_buffer_put);

FILE *stdio_devnull() {
  static char area[8192];
  FILE *f = fopen("/dev/null", "w");
  // setvbuf has to come before any other operation on the stream. The area is static because the
  // stream goes on using it after this function returns, until fclose.
  if (!f || setvbuf(f, area, _IOFBF, sizeof area)) std::abort();
  return f;
}

void BM_fwrite(benchmark::State &state) {
  FILE *f = stdio_devnull();
  for (auto _ : state) {
    for (int i = 0; i < puts_per_run; ++i) fwrite(piece, 1, 16, f);
    fflush(f);
  }
  fclose(f);
  state.SetBytesProcessed(state.iterations() * puts_per_run * 16L);
}
BENCHMARK(BM_fwrite);

void BM_fwrite_unlocked(benchmark::State &state) {
  FILE *f = stdio_devnull();
  for (auto _ : state) {
    // Skips the stream lock that fwrite takes on each call; f is used by this function alone.
    for (int i = 0; i < puts_per_run; ++i) fwrite_unlocked(piece, 1, 16, f);
    fflush(f);
  }
  fclose(f);
  state.SetBytesProcessed(state.iterations() * puts_per_run * 16L);
}
BENCHMARK(BM_fwrite_unlocked);

} // namespace
