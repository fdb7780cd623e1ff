#ifndef VELMO_BENCH_IO_DATA_H
#define VELMO_BENCH_IO_DATA_H

// A file of mail-like lines (20 to 200 bytes, newline included), made once
// per run in the temporary directory and read through once so that every
// reader meets it in the page cache.

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace velmo::bench {

inline std::string mail_file(unsigned long megabytes) {
  const char *tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-bench-lines-" +
                     std::to_string(megabytes) + "-" + std::to_string(getpid());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd == -1) std::abort();
  static const char words[] = "Received: from mail.example.org by mx.example.net with ESMTP id "
                              "To: someone@example.com Subject: quarterly figures and the plan ";
  std::string chunk;
  unsigned long total = megabytes << 20, written = 0;
  unsigned int seed = 12345;
  while (written < total) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      seed = seed * 1103515245u + 12345u;
      unsigned int len = 19 + (seed >> 8) % 181; // 20..200 with the newline
      unsigned int at = (seed >> 4) % (sizeof words - 1);
      for (unsigned int i = 0; i < len; ++i) chunk += words[(at + i) % (sizeof words - 1)];
      chunk += '\n';
    }
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    written += chunk.size();
  }
  close(fd);
  static char sink[1 << 16];
  fd = open(path.c_str(), O_RDONLY);
  while (read(fd, sink, sizeof sink) > 0) {
  }
  close(fd);
  return path;
}

// Removes the file when the program ends.
struct TempFile {
  explicit TempFile(std::string p) : path(std::move(p)) {}
  ~TempFile() { unlink(path.c_str()); }
  std::string path;
};

} // namespace velmo::bench

#endif
