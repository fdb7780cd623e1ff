// wraps: now getpid
// tcpto and tcpto_err over an arbitrary table file, address, process ID
// and clock, against a plain model of the table. Input: flags (bit 0: the
// attempt timed out; bit 1: no table file), the address (4 bytes), the
// process ID (4), the clock at tcpto and at tcpto_err (8 each, little-
// endian), then the file. The decision, the record chosen and the exact
// bytes of the file afterwards must be the model's.
#include "mail/tcpto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool faking = false;
long fake_now;
uint32_t fake_pid;

uint64_t le(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::string dir;

void remove_dir() {
  unlink((dir + "/queue/lock/tcpto").c_str());
  rmdir((dir + "/queue/lock").c_str());
  rmdir((dir + "/queue").c_str());
  rmdir(dir.c_str());
}

// Runs in a fresh directory of its own holding queue/lock/.
void enter_home() {
  if (!dir.empty()) return;
  char templ[] = "/tmp/velmo-fuzz-tcpto.XXXXXX";
  check(mkdtemp(templ) != nullptr);
  dir = templ;
  check(mkdir((dir + "/queue").c_str(), 0700) == 0);
  check(mkdir((dir + "/queue/lock").c_str(), 0700) == 0);
  check(chdir(dir.c_str()) == 0);
  atexit(remove_dir);
}

struct Table {
  std::string file; // every byte of the file
  int n;            // whole records among its first 1024 bytes
  unsigned char *rec(int i) { return reinterpret_cast<unsigned char *>(&file[16 * i]); }
  signed char errors(int i) { return static_cast<signed char>(rec(i)[4]); }
  uint32_t when(int i) { return static_cast<uint32_t>(le(rec(i) + 8, 4)); }
  void set_when(int i, uint32_t t) {
    for (int k = 0; k < 4; ++k) rec(i)[8 + k] = static_cast<unsigned char>(t >> (8 * k));
  }
  int find(const char *ip) {
    for (int i = 0; i < n; ++i)
      if (std::memcmp(rec(i), ip, 4) == 0) return i;
    return -1;
  }
};

} // namespace

extern "C" long __real_now(void);
extern "C" long __wrap_now(void) { return faking ? fake_now : __real_now(); }
extern "C" pid_t __real_getpid(void);
extern "C" pid_t __wrap_getpid(void) {
  return faking ? static_cast<pid_t>(fake_pid) : __real_getpid();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 25 || size > 25 + 2048) return 0;
  enter_home();
  bool flagerr = data[0] & 1;
  bool missing = data[0] & 2;
  char ip[4];
  std::memcpy(ip, data + 1, 4);
  fake_pid = static_cast<uint32_t>(le(data + 5, 4)) & 0x3fffffff;
  long clock_tcpto = static_cast<long>(le(data + 9, 8));
  long clock_err = static_cast<long>(le(data + 17, 8));
  Table t{std::string(reinterpret_cast<const char *>(data + 25), size - 25), 0};

  const char *path = "queue/lock/tcpto";
  unlink(path);
  if (!missing) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd != -1);
    check(write(fd, t.file.data(), t.file.size()) == static_cast<ssize_t>(t.file.size()));
    close(fd);
  }
  t.n = missing ? 0 : static_cast<int>((t.file.size() < 1024 ? t.file.size() : 1024) / 16);

  // The decision.
  int i = t.n ? t.find(ip) : -1;
  int skip = 0;
  if (i != -1 && t.errors(i) > 1) {
    uint32_t window = (60 + fake_pid % 32) * 64;
    skip = static_cast<uint32_t>(clock_tcpto) - t.when(i) < window;
  }
  faking = true;
  fake_now = clock_tcpto;
  int got = tcpto(ip);
  check(got == skip);

  // The record chosen and what it becomes.
  uint32_t now32 = static_cast<uint32_t>(clock_err);
  if (i != -1 && !flagerr) {
    t.rec(i)[4] = 0;
  } else if (i != -1) {
    signed char e = t.errors(i);
    if (!e || now32 - t.when(i) > 119) {
      t.rec(i)[4] = static_cast<unsigned char>(!e ? 1 : e < 10 ? e + 1 : 10);
      t.set_when(i, now32);
    }
  } else if (flagerr && t.n) {
    int v = -1;
    for (int k = 0; k < t.n && v == -1; ++k)
      if (!t.errors(k)) v = k;
    if (v == -1) {
      int64_t best = INT64_MAX;
      for (int k = 0; k < t.n; ++k) {
        int64_t key = t.errors(k) * int64_t{1024} + t.when(k);
        if (key < best) best = key, v = k;
      }
    }
    std::memcpy(t.rec(v), ip, 4);
    t.rec(v)[4] = 1;
    t.set_when(v, now32);
  }
  fake_now = clock_err;
  tcpto_err(ip, flagerr);
  faking = false;

  if (missing) {
    check(access(path, F_OK) == -1); // never created
    return 0;
  }
  std::string after;
  int fd = open(path, O_RDONLY);
  check(fd != -1);
  char buf[4096];
  ssize_t r;
  while ((r = read(fd, buf, sizeof buf)) > 0) after.append(buf, r);
  close(fd);
  check(after == t.file);
  return 0;
}
