//===- ElementMemoTest.cpp - Element memos and their per-thread front -----===//

#include "ZADO/support/ir/ElementMemo.h"

#include "gtest/gtest.h"

#include <memory>
#include <thread>

using namespace V;

namespace {

int elements[4];

// Two memos hold different answers for one element: each thread's table of
// recent answers gives each memo its own, however the lookups interleave.
TEST(ElementMemoTest, RecentAnswersStayWithTheirMemo) {
  ElementMemo<bool> yes, no;
  yes.remember({{&elements[0], true}});
  no.remember({{&elements[0], false}});
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(yes.lookup(&elements[0]), true);
    EXPECT_EQ(no.lookup(&elements[0]), false);
  }
  EXPECT_EQ(yes.lookup(&elements[1]), std::nullopt);
  // The first answer remembered stands, read again or not.
  yes.remember({{&elements[0], false}});
  EXPECT_EQ(yes.lookup(&elements[0]), true);
  // Another thread reads what this one remembered.
  std::optional<bool> seen;
  std::thread([&] { seen = no.lookup(&elements[0]); }).join();
  EXPECT_EQ(seen, false);
}

// A memo made where a destroyed one lived (a new context after another)
// knows nothing that the old one answered.
TEST(ElementMemoTest, ANewMemoDoesNotInheritRecentAnswers) {
  auto storage = std::make_unique<std::aligned_storage_t<
      sizeof(ElementMemo<const void *>), alignof(ElementMemo<const void *>)>>();
  auto *old = new (storage.get()) ElementMemo<const void *>();
  old->remember({{&elements[2], &elements[3]}});
  EXPECT_EQ(old->lookup(&elements[2]), &elements[3]);
  old->~ElementMemo();
  auto *fresh = new (storage.get()) ElementMemo<const void *>();
  EXPECT_EQ(fresh->lookup(&elements[2]), std::nullopt);
  fresh->~ElementMemo();
}

} // namespace
