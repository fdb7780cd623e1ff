// C strings longer than an operation can count (4 GiB and more for the
// unsigned counts, 2 GiB and more for substdio's int) are refused, never
// cut down to their length modulo the count's range. The strings are
// mappings of one small area many times over, not gigabytes of memory.

#include "base/str.h"
#include "error/error.h"
#include "io/buffer.h"
#include "io/substdio.h"
#include "mail/velmo.h"
#include "mem/stralloc.h"
#include "support/fakeop.h"
#include "support/long_string.h"
#include "support/owned.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using velmo::test::Script;

namespace {

constexpr int fd = 11;
constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

#define NEED(text)                                                                                 \
  if (!(text)) GTEST_SKIP() << "could not map a long string: address space or mappings refused"

// Every output operation that takes a C string: -1, errno set, no write.
template <typename Stream>
void expect_no_output(const char *what, int (*op)(Stream *, const char *), Stream *s,
                      const char *text) {
  Script::reset_all();
  errno = 0;
  EXPECT_EQ(op(s, text), -1) << what;
  EXPECT_EQ(errno, EINVAL) << what;
  EXPECT_TRUE(Script::at(fd).calls.empty()) << what;
  EXPECT_EQ(s->pos, 0u + 0) << what << ": nothing entered the area";
}

// Each pass over such a string costs about a second of CPU time, many on a
// loaded machine: a test makes few of them, one operation of each kind.
TEST(LongStrings, OverFourGibAreRefusedByStrings) {
  velmo::test::LongString big(four_gib + 3);
  NEED(big.c_str());
  const char *t = big.c_str();
  EXPECT_EQ(str_len(t), UINT_MAX) << "the length does not fit: the most it can say";

  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_copys(&sa, "keep"), 1);
  stralloc before = sa;
  for (auto op : {stralloc_copys, stralloc_cats}) {
    errno = 0;
    EXPECT_EQ(op(&sa, t), 0);
    EXPECT_EQ(errno, error_nomem);
    EXPECT_EQ(sa.data, before.data);
    EXPECT_EQ(sa.length, before.length);
    EXPECT_EQ(sa.capacity, before.capacity);
  }
}

TEST(LongStrings, OverFourGibAreRefusedByOutput) {
  velmo::test::LongString big(four_gib + 3);
  NEED(big.c_str());
  char area[64];
  buffer b = BUFFER_INIT(velmo::test::fake_write_u, fd, area, sizeof area);
  expect_no_output("buffer_puts", buffer_puts, &b, big.c_str());

  velmo_handle qq;
  velmo_init(&qq, -1);
  velmo_puts(&qq, big.c_str());
  errno = 0;
  EXPECT_EQ(velmo_flush(&qq), -1) << "velmo_puts wrote nothing and remembered the failure";
  EXPECT_EQ(errno, EINVAL);
}

TEST(LongStrings, OverTwoGibAreRefusedBySubstdio) {
  velmo::test::LongString big(std::uint64_t{INT_MAX} + 1);
  NEED(big.c_str());
  char area[64];
  substdio ss = SUBSTDIO_FDBUF(velmo::test::fake_write, fd, area, sizeof area);
  expect_no_output("substdio_puts", substdio_puts, &ss, big.c_str());
  expect_no_output("substdio_putsflush", substdio_putsflush, &ss, big.c_str());
}

} // namespace
