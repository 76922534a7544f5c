//===- ParallelWorkTest.cpp - Per-item work on the context's threads ------===//

#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ThreadPool.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace mlir;

namespace {

// Checks work spread over an MLIR context's threads: items may run in any order on several
// workers, yet their diagnostics must come out in index order. The tests emit a known pattern of
// errors for 64 items, record them through a handler, and compare them with the sequence built for
// the same indices. Some runs are repeated with threading off, one set of diagnostics is held back
// until asked for, and a large item is moved to the front.
constexpr size_t kItems = 64;

/// Emits one error for each item, two for every third.
void emitForItem(MLIRContext &context, size_t index) {
  emitError(UnknownLoc::get(&context)) << "item " << index;
  // Item 0 counts as a multiple of three too. The second error shows whether the order within one
  // item is kept.
  if (index % 3 == 0)
    emitError(UnknownLoc::get(&context)) << "again " << index;
}

// For an end of 4 the sequence is item 0, again 0, item 1, item 2, item 3, again 3.
std::vector<std::string> expectedUpTo(size_t end) {
  std::vector<std::string> expected;
  for (size_t index = 0; index < end; ++index) {
    expected.push_back("item " + std::to_string(index));
    if (index % 3 == 0)
      expected.push_back("again " + std::to_string(index));
  }
  return expected;
}

TEST(ParallelWorkTest, DiagnosticsComeInItemOrderAndEachItemRunsOnce) {
  MLIRContext context;
  std::vector<std::string> seen;
  ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
    seen.push_back(diagnostic.str());
    return success();
  });
  // Each worker counts in a state of its own, so the increment needs no atomic; the states come
  // back and must add up to 64.
  auto counts = V::forEachWithWorkerState<size_t>(
      &context, kItems, [] { return size_t(0); },
      [&](size_t index, size_t &count) {
        ++count;
        emitForItem(context, index);
      });
  size_t total = 0;
  for (size_t count : counts)
    total += count;
  EXPECT_EQ(total, kItems);
  EXPECT_EQ(seen, expectedUpTo(kItems));
}

TEST(ParallelWorkTest, EachIndexRunsOnceWithItsDiagnosticsInOrder) {
  for (bool threaded : {true, false}) {
    MLIRContext context;
    context.disableMultithreading(!threaded);
    std::vector<std::string> seen;
    ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
      seen.push_back(diagnostic.str());
      return success();
    });
    // Workers may touch the counters at the same time, hence atomics. A counter for each index
    // shows an item run twice even where another is skipped, which a total would hide.
    std::vector<std::atomic<int>> runs(kItems);
    V::forEachIndex(&context, kItems, [&](size_t index) {
      ++runs[index];
      emitForItem(context, index);
    });
    for (size_t index = 0; index < kItems; ++index)
      EXPECT_EQ(runs[index].load(), 1) << index;
    EXPECT_EQ(seen, expectedUpTo(kItems)) << "threaded: " << threaded;
  }
}

TEST(ParallelWorkTest, HeldDiagnosticsShowOnlyForTheItemsShown) {
  for (bool threaded : {true, false}) {
    MLIRContext context;
    context.disableMultithreading(!threaded);
    std::vector<std::string> seen;
    ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
      seen.push_back(diagnostic.str());
      return success();
    });
    V::HeldItemDiagnostics held(&context, kItems);
    V::forEachWithWorkerState<int>(
        &context, kItems, [] { return 0; },
        [&](size_t index, int &) { emitForItem(context, index); }, &held);
    // Nothing shows until the caller asks; a diagnostic of the caller's own
    // thread is not held.
    EXPECT_TRUE(seen.empty());
    emitError(UnknownLoc::get(&context)) << "outside";
    EXPECT_EQ(seen, std::vector<std::string>{"outside"});
    seen.clear();
    // Of 64 held items 40 are shown, giving 40 + 14 = 54 errors; those of items 40 to 63 must not
    // appear.
    for (size_t index = 0; index < 40; ++index)
      held.emit(index);
    EXPECT_EQ(seen, expectedUpTo(40)) << "threaded: " << threaded;
  }
}

/// Items of size 4 with one of `large` at `at`, counted as
/// `orderLargeItemsFirst` counts them; the largest limit asked is kept.
struct SizedItems {
  size_t at;
  size_t large;
  size_t largestLimit = 0;
  size_t operator()(size_t index, size_t limit) {
    // The limit is recorded before the size is capped to it: an item of 100000 asked with a limit
    // of 500 answers 500.
    largestLimit = std::max(largestLimit, limit);
    return std::min(index == at ? large : size_t(4), limit);
  }
};

TEST(ParallelWorkTest, LargeItemsGoFirstAndAreNotCountedWhole) {
  // 20 items: 76 units of small ones besides the large one.
  struct Case {
    size_t workers, at, large;
    bool reordered;
  } cases[] = {
      {4, 19, 100000, true},  // the large one last: it goes first
      {4, 7, 300, true},      // in the middle, above the first count
      {4, 0, 100000, false},  // already first
      {1, 19, 100000, false}, // one worker: nothing starts first
      {4, 19, 4, false},      // nothing large
  };
  for (const Case &c : cases) {
    // Passed by reference below, so `largestLimit` is updated here and not in a copy.
    SizedItems sizes{c.at, c.large};
    llvm::SmallVector<size_t> order =
        V::orderLargeItemsFirst(c.workers, 20, std::ref(sizes));
    std::string label = "at " + std::to_string(c.at) + ", size " +
                        std::to_string(c.large) + ", workers " +
                        std::to_string(c.workers);
    // An empty order stands for leaving the items in index order.
    if (!c.reordered) {
      EXPECT_TRUE(order.empty()) << label;
      continue;
    }
    ASSERT_EQ(order.size(), 20u) << label;
    EXPECT_EQ(order.front(), c.at) << label;
    // The others keep their order.
    llvm::SmallVector<size_t> rest(order.begin() + 1, order.end());
    for (size_t i = 1; i < rest.size(); ++i)
      EXPECT_LT(rest[i - 1], rest[i]) << label;
    // The bound is far below 100000: counting must stop once an item is known to be large.
    EXPECT_LE(sizes.largestLimit, 1000u) << label;
  }
}

TEST(ParallelWorkTest, ItemsTakenLargeFirstRunOnceWithDiagnosticsInOrder) {
  // Four threads wherever the test runs, so the order is used.
  llvm::DefaultThreadPool pool(llvm::hardware_concurrency(4));
  // The pool is declared before the context so that it outlives it. Threading starts disabled
  // because MLIR asserts this when a pool is set; setting the pool turns threading on.
  MLIRContext context(MLIRContext::Threading::DISABLED);
  context.setThreadPool(pool);
  std::vector<std::string> seen;
  ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
    seen.push_back(diagnostic.str());
    return success();
  });
  std::vector<std::atomic<int>> runs(kItems);
  // The last item is the large one, so the order is not empty and puts index 63 first.
  SizedItems sizes{kItems - 1, 100000};
  size_t workers = V::getWorkerCount(&context, kItems);
  llvm::SmallVector<size_t> order =
      V::orderLargeItemsFirst(workers, kItems, std::ref(sizes));
  ASSERT_EQ(order.size(), kItems);
  V::runWorkers(
      &context, kItems, workers,
      [&](size_t, size_t index) {
        ++runs[index];
        emitForItem(context, index);
      },
      nullptr, order);
  for (size_t index = 0; index < kItems; ++index)
    EXPECT_EQ(runs[index].load(), 1) << index;
  // Item 63 is first in the order, but its errors must still come last.
  EXPECT_EQ(seen, expectedUpTo(kItems));
}

} // namespace
