#include "mail/tcpto.h"
#include "base/byte.h"
#include "base/uint32_impl.h"
#include "time/now.h"
#include "unix/lock.h"
#include "unix/open.h"
#include "unix/seek.h"
#include "unix/sys_impl.h"

#include <cstdint>
#include <unistd.h>

char tcpto_buf[1024];

namespace {

constexpr int record = 16;
int fdlock = -1;
int flagwasthere = 0;

// Record fields inside tcpto_buf.
char *rec(int i) { return tcpto_buf + record * i; }
signed char &errors(int i) { return reinterpret_cast<signed char &>(rec(i)[4]); }

uint32_t when(int i) { return velmo::le32::get(rec(i) + 8); }
void set_when(int i, uint32_t t) { velmo::le32::put(rec(i) + 8, t); }

// The file keeps only the low 32 bits of the time, so ages are taken modulo
// 2^32: exact for any timeout less than 136 years old.
uint32_t age(uint32_t w) { return static_cast<uint32_t>(now()) - w; }

int find(int n, const char *ip) {
  for (int i = 0; i < n; ++i)
    if (byte_equal(rec(i), 4, ip)) return i;
  return -1;
}

// Reads the table under the lock. Returns the number of whole records, with
// fdlock still open and locked when that is not 0.
int getbuf() {
  velmo::sys::Fd lock(open_write("queue/lock/tcpto"));
  if (lock.get() == -1) return 0;
  velmo::sys::Fd table(open_read("queue/lock/tcpto"));
  if (table.get() == -1 || lock_ex(lock.get()) == -1) return 0;
  ssize_t r = read(table.get(), tcpto_buf, sizeof tcpto_buf);
  if (r < record) return 0;
  fdlock = lock.release();
  return static_cast<int>(r / record);
}

// Free records go first; then the one with the fewest errors and the oldest
// time, the first of equals.
int victim(int n) {
  int best = 0;
  int64_t best_key = INT64_MAX;
  for (int i = 0; i < n; ++i) {
    if (!errors(i)) return i;
    int64_t key = errors(i) * int64_t{1024} + when(i);
    if (key < best_key) best_key = key, best = i;
  }
  return best;
}

void put_back(int i) {
  if (seek_set(fdlock, record * i) == 0) {
    ssize_t ignored = write(fdlock, rec(i), record);
    (void)ignored;
  }
}

} // namespace

int tcpto(const char *ip) {
  flagwasthere = 0;
  int n = getbuf();
  if (!n) return 0;
  close(fdlock);
  int i = find(n, ip);
  if (i == -1) return 0;
  flagwasthere = 1;
  if (errors(i) <= 1) return 0;
  uint32_t window = (60 + static_cast<uint32_t>(getpid()) % 32) * 64;
  return age(when(i)) < window;
}

void tcpto_err(const char *ip, int flagerr) {
  if (!flagerr && !flagwasthere) return;
  int n = getbuf();
  if (!n) return;
  int i = find(n, ip);
  if (i != -1 && !flagerr) {
    errors(i) = 0;
    put_back(i);
  } else if (i != -1) {
    uint32_t t = static_cast<uint32_t>(now());
    if (!errors(i) || t - when(i) > 119) {
      errors(i) = errors(i) ? static_cast<signed char>(errors(i) < 10 ? errors(i) + 1 : 10) : 1;
      set_when(i, t);
      put_back(i);
    }
  } else if (flagerr) {
    i = victim(n);
    byte_copy(rec(i), 4, ip);
    errors(i) = 1;
    set_when(i, static_cast<uint32_t>(now()));
    put_back(i);
  }
  close(fdlock);
}
