/*
 * Checks the arithmetic on taia times, which hold a 64-bit seconds label, nanoseconds and
 * attoseconds. Values built with make go through packing, adding, subtracting, comparing and
 * conversion to double, and expect_eq compares the results field by field. Carries, borrows,
 * wrapping labels and results that overwrite an operand get the closest attention, and taia_now is
 * bracketed by readings of the system clock.
 */
#include "time/iopause.h"
#include "time/taia.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cmath>
#include <string>

namespace {

// Stores the parts as given, with no carry, so a test can also build fractions of a billion or
// more.
taia make(unsigned long long label, uint32 nano, uint32 atto) { return taia{{label}, nano, atto}; }

void expect_eq(const taia &t, const taia &want) {
  EXPECT_EQ(t.seconds.label, want.seconds.label);
  EXPECT_EQ(t.nanoseconds, want.nanoseconds);
  EXPECT_EQ(t.attoseconds, want.attoseconds);
}

TEST(Tai, Pack) {
  // Eight different bytes show the order: the most significant goes out first.
  tai t{0x0102030405060708ULL};
  char out[TAIA_PACK];
  tai_pack(out, &t);
  EXPECT_EQ(std::string(out, 8), std::string("\1\2\3\4\5\6\7\10", 8));
  taia a = make(0x0102030405060708ULL, 1, 2);
  taia_pack(out, &a);
  // The explicit length of 16 matters because the packed bytes include zeros, which would end a
  // plain C string.
  EXPECT_EQ(std::string(out, 16), std::string("\1\2\3\4\5\6\7\10\0\0\0\1\0\0\0\2", 16));
  // High bits set in the label and the attoseconds would show a sign extension; 999999999 is
  // 3b9ac9ff in hex. Packing copies the attoseconds even though 0x80000001 is more than a billion.
  a = make(0xfedcba9876543210ULL, 999999999, 0x80000001);
  taia_pack(out, &a);
  EXPECT_EQ(std::string(out, 16),
            std::string("\xfe\xdc\xba\x98\x76\x54\x32\x10\x3b\x9a\xc9\xff\x80\0\0\1", 16));
}

TEST(Taia, NowFollowsTheClock) {
  timeval before{}, after{};
  taia t;
  gettimeofday(&before, nullptr);
  taia_now(&t);
  gettimeofday(&after, nullptr);
  // The label that goes with second 0 of the system clock.
  const unsigned long long epoch = (1ULL << 62) + 10;
  EXPECT_GE(t.seconds.label, epoch + before.tv_sec);
  EXPECT_LE(t.seconds.label, epoch + after.tv_sec);
  // The clock counts microseconds and the nanoseconds end in 500: 123456 microseconds become
  // 123456500. The largest, 999999500, still stays below a full second.
  EXPECT_EQ(t.nanoseconds % 1000, 500u);
  EXPECT_LT(t.nanoseconds, 1000000000u);
  EXPECT_EQ(t.attoseconds, 0u);
}

TEST(Taia, Uint) {
  // Nonzero parts to begin with, so a fraction that taia_uint failed to clear would show.
  taia t = make(7, 8, 9);
  taia_uint(&t, 0);
  expect_eq(t, make(0, 0, 0));
  taia_uint(&t, 4294967295u);
  expect_eq(t, make(4294967295ULL, 0, 0));
}

TEST(Taia, AddCarriesAndSubBorrows) {
  // In the first row the attoseconds reach 1000000000 and carry 1; the nanoseconds then make
  // 1999999999, leaving 999999999 and carrying 1 into the seconds. The third row wraps the label
  // from its maximum to 0.
  struct Case {
    taia u, v, sum;
  } adds[] = {
      {make(0, 999999999, 999999999), make(0, 999999999, 1), make(1, 999999999, 0)},
      {make(5, 500000000, 0), make(2, 500000000, 0), make(8, 0, 0)},
      {make(~0ULL, 999999999, 0), make(0, 1, 0), make(0, 0, 0)},
      {make(3, 1, 2), make(4, 5, 6), make(7, 6, 8)},
  };
  for (const auto &c : adds) {
    taia t;
    taia_add(&t, &c.u, &c.v);
    expect_eq(t, c.sum);
    // The same rows run backwards: taking v from the sum must borrow where the addition carried
    // and give u again.
    taia_sub(&t, &c.sum, &c.v);
    expect_eq(t, c.u);
  }
  taia t, one_atto = make(0, 0, 1), whole = make(10, 0, 0);
  taia_sub(&t, &whole, &one_atto);
  expect_eq(t, make(9, 999999999, 999999999));
  // An earlier minuend wraps the seconds instead of going negative.
  taia_sub(&t, &one_atto, &whole);
  expect_eq(t, make(~0ULL - 9, 0, 1));
}

TEST(Taia, ResultMayBeEitherOperand) {
  // Both fractions carry in the sum: attoseconds 1100000000 leave 100000000, nanoseconds
  // 1100000001 leave 100000001, and the seconds become 10 + 3 + 1.
  const taia u = make(10, 900000000, 900000000), v = make(3, 200000000, 200000000);
  const taia sum = make(14, 100000001, 100000000), diff = make(7, 700000000, 700000000);
  taia a = u, b = v;
  taia_add(&a, &a, &b);
  expect_eq(a, sum);
  a = u;
  // Here the result overwrites the second operand, which must be read before it is replaced. b
  // then holds the sum, so it is reset before subtracting.
  taia_add(&b, &a, &b);
  expect_eq(b, sum);
  a = u, b = v;
  taia_sub(&a, &a, &b);
  expect_eq(a, diff);
  a = u, b = v;
  taia_sub(&b, &a, &b);
  expect_eq(b, diff);
  // Borrowing through both fields while the result overwrites the minuend.
  a = make(1, 0, 0), b = make(0, 0, 1);
  taia_sub(&a, &a, &b);
  expect_eq(a, make(0, 999999999, 999999999));
  // Result and both operands are one object.
  a = make(2, 0, 0);
  taia_add(&a, &a, &a);
  expect_eq(a, make(4, 0, 0));
}

TEST(Taia, Less) {
  // Strict order, with the larger unit deciding first: equal times give 0. In the last row the
  // label must be compared as unsigned; taken as signed, 2^63 would be negative and count as
  // earlier.
  struct Case {
    taia t, u;
    int less;
  } cases[] = {
      {make(5, 6, 7), make(5, 6, 7), 0},
      {make(5, 6, 7), make(5, 6, 8), 1},
      {make(5, 6, 8), make(5, 6, 7), 0},
      {make(5, 6, 999999999), make(5, 7, 0), 1},
      {make(6, 0, 0), make(5, 999999999, 999999999), 0},
      {make(5, 999999999, 999999999), make(6, 0, 0), 1},
      {make(1ULL << 63, 0, 0), make(1, 0, 0), 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(taia_less(&c.t, &c.u), c.less) << c.t.seconds.label << "." << c.t.nanoseconds;
}

TEST(Taia, Approx) {
  taia t = make(2, 500000000, 0);
  EXPECT_DOUBLE_EQ(taia_approx(&t), 2.5);
  // One nanosecond and half a billion attoseconds: 1e-9 + 5e-10.
  t = make(0, 1, 500000000);
  EXPECT_DOUBLE_EQ(taia_frac(&t), 1.5e-9);
  // A conversion through a signed type would make this label negative.
  t = make(1ULL << 63, 0, 0);
  EXPECT_GE(taia_approx(&t), 9.2e18);
  t = make(0, 999999999, 0);
  EXPECT_LT(taia_approx(&t), 1.0);
}

} // namespace
