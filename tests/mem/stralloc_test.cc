/*
 * Checks the growable byte string: how its capacity grows, what copying and appending leave in it,
 * and which requests it refuses. Expected capacities are exact, so a change to the growth rule
 * shows up here. Length leaves out the Z that copies and multi-byte appends put after the content,
 * while capacity has to include it. Later tests compare long runs with a std::string model, pass a
 * string its own bytes and ask for sizes near the 32-bit limit.
 */
#include "mem/stralloc.h"

#include "support/owned.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string content(const stralloc &sa) { return std::string(sa.data, sa.length); }

TEST(Stralloc, GrowthFollowsTheRule) {
  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_readyplus(&sa, 10), 1);
  EXPECT_EQ(sa.capacity, 10u) << "a first area is exact";
  EXPECT_EQ(sa.length, 0u);
  // 11 bytes do not fit in 10. The sizes expected here and below agree with n + n/8 + 30 in whole
  // numbers: 11 + 1 + 30 = 42, then 100 + 12 + 30 = 142.
  ASSERT_EQ(stralloc_readyplus(&sa, 11), 1);
  EXPECT_EQ(sa.capacity, 42u);
  ASSERT_EQ(stralloc_ready(&sa, 100), 1);
  EXPECT_EQ(sa.capacity, 142u);
  char *area = sa.data;
  // A request equal to the capacity still fits.
  ASSERT_EQ(stralloc_ready(&sa, 142), 1);
  EXPECT_EQ(sa.data, area) << "enough room: nothing moves";
}

TEST(Stralloc, CopyAppendAndTheZ) {
  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_copyb(&sa, "", 0), 1);
  EXPECT_NE(sa.data, nullptr);
  EXPECT_EQ(sa.length, 0u);
  // The Z lies beyond the length, so even an empty string takes 1 byte.
  EXPECT_EQ(sa.capacity, 1u);
  EXPECT_EQ(sa.data[0], 'Z');

  velmo::test::Sa t;
  ASSERT_EQ(stralloc_copyb(&t, "abc", 3), 1);
  EXPECT_EQ(t.capacity, 4u);
  EXPECT_EQ(t.data[3], 'Z');
  // Needs 5 bytes with the Z and has 4, so it grows to 5 + 0 + 30 = 35.
  ASSERT_EQ(stralloc_catb(&t, "d", 1), 1);
  EXPECT_EQ(t.capacity, 35u);
  EXPECT_EQ(content(t), "abcd");
  EXPECT_EQ(t.data[4], 'Z');

  // Takes one byte from the pointer, here the literal's terminating NUL. It replaces the Z and
  // counts in the length.
  ASSERT_EQ(stralloc_append(&t, ""), 1);
  EXPECT_EQ(t.length, 5u);
  EXPECT_EQ(t.data[4], '\0');

  velmo::test::Sa u;
  ASSERT_EQ(stralloc_catb(&u, "xy", 2), 1) << "append without an area is a copy";
  EXPECT_EQ(u.capacity, 3u);
  ASSERT_EQ(stralloc_cats(&u, "z"), 1);
  ASSERT_EQ(stralloc_cat(&u, &t), 1);
  // The size is given because t ends in a NUL, which a plain literal would drop from the
  // comparison.
  EXPECT_EQ(content(u), std::string("xyzabcd\0", 8));
  ASSERT_EQ(stralloc_copys(&u, ""), 1);
  EXPECT_EQ(u.length, 0u);
  ASSERT_EQ(stralloc_copy(&u, &t), 1);
  EXPECT_EQ(content(u), content(t));
  velmo::test::Sa none;
  ASSERT_EQ(stralloc_cat(&u, &none), 1) << "a source without an area appends nothing";
  EXPECT_EQ(content(u), content(t));

  velmo::test::Sa z;
  ASSERT_EQ(stralloc_ready(&z, 0), 1);
  EXPECT_NE(z.data, nullptr) << "an area of 0 bytes is still an area";
}

TEST(Stralloc, Starts) {
  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_copys(&sa, "Received"), 1);
  EXPECT_EQ(stralloc_starts(&sa, ""), 1);
  EXPECT_EQ(stralloc_starts(&sa, "Rec"), 1);
  EXPECT_EQ(stralloc_starts(&sa, "rec"), 0);
  EXPECT_EQ(stralloc_starts(&sa, "Received: longer"), 0);
  // This string has no area, yet the empty prefix matches.
  velmo::test::Sa empty;
  EXPECT_EQ(stralloc_starts(&empty, ""), 1);
}

TEST(Stralloc, ManyAppendsKeepEveryByte) {
  velmo::test::Sa sa;
  std::string model;
  for (unsigned int i = 0; i < 5000; ++i) {
    // Lengths run from 0 to 66, so empty pieces occur too, the first of them on a string without
    // an area.
    std::string piece(i % 67, static_cast<char>('a' + i % 26));
    ASSERT_EQ(stralloc_catb(&sa, piece.data(), static_cast<unsigned int>(piece.size())), 1);
    model += piece;
  }
  EXPECT_EQ(content(sa), model);
  EXPECT_EQ(sa.data[sa.length], 'Z');
}

// A string may be given its own bytes, whether the operation has to grow
// the area or not. Each case starts from a 40-byte text, once at full
// capacity (the Z takes the last byte, so any append grows) and once with
// room to spare.
TEST(Stralloc, OwnBytesAsSource) {
  // All 40 characters differ, so a byte taken from the wrong place shows up.
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  struct {
    const char *what;
    int (*op)(stralloc *);
    std::string expected;
  } cases[] = {
      {"cat itself", [](stralloc *s) { return stralloc_cat(s, s); }, text + text},
      {"catb of a middle piece", [](stralloc *s) { return stralloc_catb(s, s->data + 10, 5); },
       text + "abcde"},
      {"catb of the start", [](stralloc *s) { return stralloc_catb(s, s->data, 20); },
       text + text.substr(0, 20)},
      {"append its first byte", [](stralloc *s) { return stralloc_append(s, s->data); },
       text + "0"},
      {"copy itself", [](stralloc *s) { return stralloc_copy(s, s); }, text},
      {"copyb of a later piece", [](stralloc *s) { return stralloc_copyb(s, s->data + 30, 10); },
       "uvwxyzABCD"},
      {"copyb of the whole and more room",
       [](stralloc *s) {
         // The length goes 40, 42, 41. The last copy shifts the text down by one byte within its
         // own area, so source and target overlap.
         return static_cast<int>(stralloc_copyb(s, s->data, s->length) &&
                                 stralloc_catb(s, s->data + 38, 2) &&
                                 stralloc_copyb(s, s->data + 1, s->length - 1));
       },
       text.substr(1) + "CD"},
  };
  for (const auto &c : cases) {
    // With 0 spare the capacity is 41, and an append may move the area while the source pointer
    // still names the old one. With 100 it is 141, enough for the longest result, 80 bytes and the
    // Z, so growth plays no part.
    for (unsigned int spare : {0u, 100u}) {
      velmo::test::Sa sa;
      ASSERT_EQ(stralloc_ready(&sa, static_cast<unsigned int>(text.size()) + 1 + spare), 1);
      ASSERT_EQ(stralloc_copyb(&sa, text.data(), static_cast<unsigned int>(text.size())), 1);
      ASSERT_EQ(sa.capacity, text.size() + 1 + spare);
      EXPECT_EQ(c.op(&sa), 1) << c.what;
      EXPECT_EQ(content(sa), c.expected) << c.what << ", spare room " << spare;
    }
  }
}

// Requests whose 32-bit sums would wrap are refused as exhaustion without
// touching the string (no allocation is attempted for them).
TEST(Stralloc, WrappingRequestsAreRefused) {
  velmo::test::Sa sa;
  ASSERT_EQ(stralloc_copys(&sa, "keep"), 1);
  stralloc before = sa;
  // With length 4, readyplus would wrap to 2 and seem to fit. The ready request fits 32 bits
  // itself, but adding the growth margin would wrap. For copyb, the byte for the Z turns
  // 0xffffffff into 0. The source "x" is far shorter than the sizes claimed, so the refusal has to
  // come before any copying.
  struct {
    const char *what;
    int (*op)(stralloc *);
  } cases[] = {
      {"readyplus", [](stralloc *s) { return stralloc_readyplus(s, 0xfffffffeu); }},
      {"ready near the top", [](stralloc *s) { return stralloc_ready(s, 0xfffffff0u); }},
      {"catb", [](stralloc *s) { return stralloc_catb(s, "x", 0xffffffffu); }},
      {"copyb", [](stralloc *s) { return stralloc_copyb(s, "x", 0xffffffffu); }},
  };
  for (const auto &c : cases) {
    errno = 0;
    EXPECT_EQ(c.op(&sa), 0) << c.what;
    EXPECT_EQ(errno, ENOMEM) << c.what;
    EXPECT_EQ(sa.data, before.data) << c.what;
    EXPECT_EQ(sa.length, before.length) << c.what;
    EXPECT_EQ(sa.capacity, before.capacity) << c.what;
  }
  EXPECT_EQ(content(sa), "keep");
}

} // namespace
