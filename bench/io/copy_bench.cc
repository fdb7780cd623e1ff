// Copying a 64 MB page-cached file to /dev/null: substdio_copy and
// buffer_copy with 8192-byte areas, beside a plain read/write loop over an
// 8192-byte buffer.

#include "bench/io/data.h"
#include "io/buffer.h"
#include "io/substdio.h"

#include <benchmark/benchmark.h>

namespace {

// Times whole-file copies through two buffered stream layers and through bare system calls, all
// moving data in areas of the same size. The input is generated once, on the first use of data(),
// and shared by all three. Each iteration opens fresh descriptors, copies to the end and closes
// them, so the opens and closes are timed too.
constexpr unsigned int area_size = 8192;

const velmo::bench::TempFile &data() {
  static velmo::bench::TempFile f(velmo::bench::mail_file(64));
  return f;
}

struct Fds {
  Fds() : in(open(data().path.c_str(), O_RDONLY)), out(open("/dev/null", O_WRONLY)) {
    if (in == -1 || out == -1) std::abort();
  }
  ~Fds() {
    close(in);
    close(out);
  }
  int in, out;
};

void BM_substdio_copy(benchmark::State &state) {
  data(); // made before the clock starts
  static char inarea[area_size], outarea[area_size];
  for (auto _ : state) {
    // A new descriptor starts at offset 0; a reused one would already be at the end of the file.
    Fds fds;
    substdio in, out;
    substdio_fdbuf(&in, substdio_sysread, fds.in, inarea, area_size);
    substdio_fdbuf(&out, substdio_syswrite, fds.out, outarea, area_size);
    // The flush writes out what the copy may have left in outarea.
    if (substdio_copy(&out, &in) != 0 || substdio_flush(&out) != 0) std::abort();
  }
  // The nominal size. mail_file ends on a whole line in each 1 MiB chunk, so the file can be up to
  // 12736 bytes longer.
  state.SetBytesProcessed(state.iterations() * (64L << 20));
}
BENCHMARK(BM_substdio_copy)->Unit(benchmark::kMillisecond);

void BM_buffer_copy(benchmark::State &state) {
  data(); // made before the clock starts
  static char inarea[area_size], outarea[area_size];
  for (auto _ : state) {
    Fds fds;
    buffer in, out;
    buffer_init(&in, buffer_sysread, fds.in, inarea, area_size);
    buffer_init(&out, buffer_syswrite, fds.out, outarea, area_size);
    if (buffer_copy(&out, &in) != 0 || buffer_flush(&out) != 0) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * (64L << 20));
}
BENCHMARK(BM_buffer_copy)->Unit(benchmark::kMillisecond);

void BM_read_write(benchmark::State &state) {
  data(); // made before the clock starts
  static char area[area_size];
  for (auto _ : state) {
    Fds fds;
    for (;;) {
      ssize_t r = read(fds.in, area, area_size);
      if (r <= 0) break;
      // Writes only the r bytes just read, as the last read is usually short.
      if (write(fds.out, area, static_cast<size_t>(r)) != r) std::abort();
    }
  }
  state.SetBytesProcessed(state.iterations() * (64L << 20));
}
BENCHMARK(BM_read_write)->Unit(benchmark::kMillisecond);

} // namespace
