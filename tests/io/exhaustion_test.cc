// Built with its own alloc, which fails on demand, in place of the library's:
// line and file reading report exhausted memory and lose nothing.

#include "error/error.h"
#include "io/getln.h"
#include "io/readclose.h"
#include "mem/alloc.h"
#include "support/failing_alloc.h"
#include "support/fakeop.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using velmo::test::Sa;
using velmo::test::Script;

TEST(IoExhaustion, GetlnKeepsTheUnreadBytesInTheStream) {
  std::string line = std::string(200, 'w') + "\n";
  Script::reset_all();
  Script::at(3).input = line;
  char area[4];
  substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, 3, area, 4);
  Sa sa;
  ASSERT_EQ(stralloc_ready(&sa, 100), 1); // room for part of the line before it fails
  int match = 5;
  std::string before;
  {
    velmo::test::AllocFailure f;
    errno = 0;
    EXPECT_EQ(getln(&ss, &sa, &match, '\n'), -1);
    EXPECT_EQ(errno, error_nomem);
    EXPECT_EQ(match, 5);
    before.assign(sa.data, sa.length);
    EXPECT_GT(before.size(), 0u) << "what was moved before the failure stays";
    EXPECT_EQ(ss.pos, 4) << "the piece that found no room is still unread";
  }
  EXPECT_EQ(getln(&ss, &sa, &match, '\n'), 0);
  EXPECT_EQ(before + std::string(sa.data, sa.length), line) << "nothing lost";
}

// A reader that goes on after exhaustion, keeping what the failed call left
// in the string as its headers advise, must see every line exactly once.
// Each run fails one allocation, a later one each time.
TEST(IoExhaustion, GetlnResumesWithoutLosingOrRepeatingBytes) {
  struct Case {
    std::string input;
    int area;
    unsigned int ready; // the string's area: room for what crossed refills, not the piece
  } cases[] = {
      {"first line\nsecond\n", 64, 2}, // the line lies whole in the area
      {"abcdefghij\nXY\n", 4, 8},      // the line crosses refills
      {std::string(300, 'q') + "\nr\n", 16, 300},
  };
  for (const auto &c : cases) {
    std::vector<std::string> expected;
    for (size_t at = 0; at < c.input.size();) {
      size_t end = c.input.find('\n', at) + 1;
      expected.push_back(c.input.substr(at, end - at));
      at = end;
    }
    bool failed_once = false;
    for (unsigned int skip = 0; skip < 12; ++skip) {
      Script::reset_all();
      Script::at(3).input = c.input;
      std::vector<char> area(static_cast<size_t>(c.area));
      substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_read, 3, area.data(), c.area);
      Sa sa;
      ASSERT_EQ(stralloc_ready(&sa, c.ready), 1);
      std::vector<std::string> lines;
      std::string kept;
      velmo::test::AllocFailure f(skip, 1);
      for (int guard = 0; guard < 100; ++guard) {
        int match = -1;
        errno = 0;
        if (getln(&ss, &sa, &match, '\n') == -1) {
          ASSERT_EQ(errno, error_nomem);
          kept.append(sa.data, sa.length);
          failed_once = true;
          continue;
        }
        if (!match) {
          EXPECT_EQ(kept + std::string(sa.data, sa.length), "");
          break;
        }
        lines.push_back(kept + std::string(sa.data, sa.length));
        kept.clear();
      }
      EXPECT_EQ(lines, expected) << "area " << c.area << ", allocation " << skip << " fails";
    }
    EXPECT_TRUE(failed_once) << c.input;
  }
}

TEST(IoExhaustion, ReadcloseClosesTheDescriptor) {
  for (auto op : {readclose, readclose_append, slurpclose}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    close(p[1]);
    Sa sa;
    velmo::test::AllocFailure f;
    errno = 0;
    EXPECT_EQ(op(p[0], &sa, 16), -1);
    EXPECT_EQ(errno, error_nomem);
    EXPECT_EQ(fcntl(p[0], F_GETFD), -1) << "closed";
  }
}

} // namespace
