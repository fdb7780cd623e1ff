#ifndef VELMO_TESTS_MAIL_SOURCE_H
#define VELMO_TESTS_MAIL_SOURCE_H

// An input stream over a string, moving at most `most` bytes per read, and
// the calls headerbody makes, recorded as text: "F<field>", "E", "B<line>".

#include "io/substdio.h"
#include "mem/stralloc.h"

#include <string>
#include <vector>

namespace velmo::test {

struct Source {
  std::string data;
  std::size_t at = 0;
  std::size_t most = ~std::size_t{0};
  int fail_after = -1; // reads that succeed before one fails with EIO; -1 never
  int ends = 0;        // reads that found the end of the input
};

// The Source a stream reads, selected by the descriptor number (0..15).
Source &source(int fd);
int source_read(int fd, char *buf, int len);

std::vector<std::string> &calls();
void on_field(stralloc *field);
void on_header_end();
void on_body_line(stralloc *line);

} // namespace velmo::test

#endif
