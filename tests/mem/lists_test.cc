#include "mem/ipalloc.h"
#include "mem/prioq.h"

#include "support/owned.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(Ipalloc, GrowsAndCopiesWholeElements) {
  velmo::test::Owned<ipalloc> list;
  ipalloc_element e = {{1, 2, 3, 4}, 10};
  ASSERT_EQ(ipalloc_append(&list, &e), 1);
  EXPECT_EQ(list.capacity, 1u);
  e.pref = 20;
  ASSERT_EQ(ipalloc_append(&list, &e), 1);
  EXPECT_EQ(list.capacity, 12u);
  ASSERT_EQ(list.length, 2u);
  EXPECT_EQ(list.elements[0].pref, 10);
  EXPECT_EQ(list.elements[1].pref, 20);
  EXPECT_EQ(list.elements[1].ip[3], 4);

  errno = 0;
  EXPECT_EQ(ipalloc_readyplus(&list, 0xfffffff0u), 0);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(list.length, 2u);
  EXPECT_EQ(list.capacity, 12u);
}

// An element of the list itself as the source, when the area must move.
TEST(Ipalloc, OwnElementAsSource) {
  velmo::test::Owned<ipalloc> list;
  ipalloc_element e = {{10, 0, 2, 7}, 25};
  ASSERT_EQ(ipalloc_append(&list, &e), 1);
  ASSERT_EQ(list.capacity, 1u);
  ASSERT_EQ(ipalloc_append(&list, &list.elements[0]), 1);
  ASSERT_EQ(list.length, 2u);
  EXPECT_EQ(list.elements[1].pref, 25);
  EXPECT_EQ(list.elements[1].ip[0], 10);
  EXPECT_EQ(list.elements[1].ip[3], 7);
}

std::vector<long> drain(prioq &q) {
  std::vector<long> out;
  prioq_element e;
  while (prioq_min(&q, &e)) {
    out.push_back(e.when);
    prioq_delmin(&q);
  }
  return out;
}

// An element of the queue itself as the source, when the area must move.
TEST(Prioq, OwnElementAsSource) {
  velmo::test::Owned<prioq> q;
  prioq_element e = {12345, 7};
  ASSERT_EQ(prioq_insert(&q, &e), 1);
  ASSERT_EQ(q.capacity, 1u);
  ASSERT_EQ(prioq_insert(&q, &q.elements[0]), 1);
  ASSERT_EQ(q.length, 2u);
  for (unsigned int i = 0; i < 2; ++i) {
    EXPECT_EQ(q.elements[i].when, 12345);
    EXPECT_EQ(q.elements[i].id, 7L);
  }
}

// 0x20000000 entries fit a 32-bit count, but their 8-byte elements come to
// 2^32 bytes: refused as exhaustion, for a first area and for growth alike,
// before any allocation and with the record as it was.
TEST(Ipalloc, CountWhoseSizeDoesNotFitIsRefused) {
  for (unsigned int present : {0u, 2u}) {
    SCOPED_TRACE(present);
    velmo::test::Owned<ipalloc> list;
    ipalloc_element e = {{1, 2, 3, 4}, 10};
    for (unsigned int i = 0; i < present; ++i) ASSERT_EQ(ipalloc_append(&list, &e), 1);
    ipalloc before = list;
    errno = 0;
    EXPECT_EQ(ipalloc_readyplus(&list, 0x20000000u - present), 0);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(list.elements, before.elements);
    EXPECT_EQ(list.length, before.length);
    EXPECT_EQ(list.capacity, before.capacity);
  }
}

TEST(Prioq, EarliestFirst) {
  velmo::test::Owned<prioq> q;
  prioq_element e = {5, 1};
  ASSERT_EQ(prioq_insert(&q, &e), 1);
  EXPECT_EQ(q.capacity, 1u);
  for (long w : {3L, 8L, 3L}) {
    e.when = w;
    ASSERT_EQ(prioq_insert(&q, &e), 1);
  }
  EXPECT_EQ(q.capacity, 102u);
  EXPECT_EQ(drain(q), (std::vector<long>{3, 3, 5, 8}));
  prioq_element untouched = {77, 77};
  EXPECT_EQ(prioq_min(&q, &untouched), 0);
  EXPECT_EQ(untouched.when, 77);
  prioq_delmin(&q); // harmless on an empty queue
  EXPECT_EQ(q.length, 0u);

  velmo::test::Owned<prioq> none;
  EXPECT_EQ(prioq_min(&none, &untouched), 0);
  prioq_delmin(&none);
}

TEST(Prioq, EqualChildrenPromoteTheLeft) {
  velmo::test::Owned<prioq> q;
  // Heap [1, 4(id 10), 4(id 20), 9]: removing 1 moves 9 down past the left 4.
  for (prioq_element e :
       {prioq_element{1, 0}, prioq_element{4, 10}, prioq_element{4, 20}, prioq_element{9, 0}})
    ASSERT_EQ(prioq_insert(&q, &e), 1);
  prioq_delmin(&q);
  prioq_element m;
  ASSERT_EQ(prioq_min(&q, &m), 1);
  EXPECT_EQ(m.id, 10);
  EXPECT_EQ(q.elements[1].when, 9);
}

TEST(Prioq, RandomOrderComesOutSorted) {
  std::mt19937 rng(7);
  velmo::test::Owned<prioq> q;
  std::vector<long> model;
  for (int i = 0; i < 3000; ++i) {
    long w = static_cast<long>(rng() % 500) - 250;
    prioq_element e = {w, i};
    ASSERT_EQ(prioq_insert(&q, &e), 1);
    model.push_back(w);
    if (i % 7 == 0) { // interleave removals
      prioq_element m;
      ASSERT_EQ(prioq_min(&q, &m), 1);
      auto it = std::min_element(model.begin(), model.end());
      EXPECT_EQ(m.when, *it);
      model.erase(it);
      prioq_delmin(&q);
    }
  }
  std::sort(model.begin(), model.end());
  EXPECT_EQ(drain(q), model);
}

} // namespace
