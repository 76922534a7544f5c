//===- PerThreadMapCopyTest.cpp - Private copies of a shared map ----------===//

#include "ZADO/transforms/elaborator/PerThreadMapCopy.h"

#include <gtest/gtest.h>

#include <thread>

using namespace V::ZADO;

namespace {

TEST(PerThreadMapCopy, EachThreadKeepsItsOwnCopyOfThePrototype) {
  llvm::DenseMap<int, int> prototype = {{1, 10}};
  PerThreadMapCopy<llvm::DenseMap<int, int>> copies(prototype, 4);

  llvm::DenseMap<int, int> &mine = copies.get();
  EXPECT_EQ(mine.lookup(1), 10);
  mine[2] = 20;

  // Threads that start at once each get a fresh copy, and what they write
  // stays theirs.
  llvm::DenseMap<int, int> *theirs[2] = {};
  std::thread workers[2];
  for (int i = 0; i < 2; ++i)
    workers[i] = std::thread([&, i] {
      theirs[i] = &copies.get();
      (*theirs[i])[3] = i;
      EXPECT_EQ(&copies.get(), theirs[i]);
    });
  for (std::thread &worker : workers)
    worker.join();
  ASSERT_NE(theirs[0], theirs[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(theirs[i], &mine);
    EXPECT_EQ(theirs[i]->lookup(1), 10);
    EXPECT_FALSE(theirs[i]->count(2));
    EXPECT_EQ(theirs[i]->lookup(3), i);
  }
  // This thread's copy stayed where it was and kept its own entries.
  EXPECT_EQ(&copies.get(), &mine);
  EXPECT_EQ(mine.lookup(2), 20);
  EXPECT_FALSE(mine.count(3));
  EXPECT_EQ(copies.size(), 3u);
  EXPECT_EQ(prototype.size(), 1u);
}

} // namespace
