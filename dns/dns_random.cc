#include "dns/dns.h"
#include "unix/open.h"
#include "unix/sys_impl.h"

#include <cstdint>
#include <pthread.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

// A ChaCha20 keystream keyed from the kernel's random source. Each refill
// makes eight blocks; the first 32 bytes become the next key and the old
// key is gone, so the numbers handed out before cannot be recovered from
// the state. A process that finds a different pid than the one that
// seeded (a child after fork) seeds afresh, so parent and child never share
// numbers.

namespace {

constexpr int blocks = 8;
constexpr int words = blocks * 16;

struct State {
  std::uint32_t key[8];
  std::uint64_t counter;
  std::uint32_t out[words];
  int used = words; // words of out already handed out
  pid_t pid = 0;    // the process that seeded
  bool hooked = false;
} st;

inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline void quarter(std::uint32_t *x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

void chacha_block(std::uint32_t out[16], const std::uint32_t key[8], std::uint64_t counter) {
  // clang-format off
  std::uint32_t in[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
                          key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7],
                          static_cast<std::uint32_t>(counter),
                          static_cast<std::uint32_t>(counter >> 32), 0, 0};
  // clang-format on
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = in[i];
  for (int i = 0; i < 10; ++i) {
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) out[i] = x[i] + in[i];
}

bool fill_from_kernel(char *buf, unsigned int n) {
  unsigned int got = 0;
  while (got < n) {
    ssize_t r = velmo::sys::retry([&] { return getrandom(buf + got, n - got, 0); });
    if (r == -1) break;
    got += static_cast<unsigned int>(r);
  }
  if (got == n) return true;
  // Kernels without getrandom still have the device.
  velmo::sys::Fd fd(open_read("/dev/urandom"));
  if (fd.get() == -1) return false;
  got = 0;
  while (got < n) {
    ssize_t r = velmo::sys::retry([&] { return read(fd.get(), buf + got, n - got); });
    if (r <= 0) break;
    got += static_cast<unsigned int>(r);
  }
  return got == n;
}

void forget() {
  for (auto &w : st.out) w = 0;
  st.used = words;
  st.pid = 0;
}

void seed() {
  int saved = errno;
  if (!st.hooked) st.hooked = pthread_atfork(nullptr, nullptr, forget) == 0;
  std::uint32_t key[8] = {};
  if (!fill_from_kernel(reinterpret_cast<char *>(key), sizeof key)) {
    // Nothing random is to be had; stir in what differs between runs so that
    // at least no two processes agree.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    key[0] ^= static_cast<std::uint32_t>(tv.tv_sec);
    key[1] ^= static_cast<std::uint32_t>(tv.tv_usec);
    key[2] ^= static_cast<std::uint32_t>(getpid());
    key[3] ^= static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&tv));
  }
  for (int i = 0; i < 8; ++i) st.key[i] ^= key[i];
  st.counter = 0;
  st.pid = getpid();
  errno = saved;
}

void refill() {
  if (st.pid != getpid()) seed();
  for (int b = 0; b < blocks; ++b) chacha_block(st.out + 16 * b, st.key, st.counter++);
  for (int i = 0; i < 8; ++i) st.key[i] = st.out[i];
  st.used = 8;
}

std::uint32_t next() {
  if (st.used >= words) refill();
  std::uint32_t r = st.out[st.used];
  st.out[st.used++] = 0;
  return r;
}

} // namespace

unsigned int dns_random(unsigned int n) {
  if (n < 2) return 0;
  // Values below 2^32 mod n would make the low results more likely.
  std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
  for (;;) {
    std::uint32_t r = next();
    if (r >= threshold) return r % n;
  }
}
