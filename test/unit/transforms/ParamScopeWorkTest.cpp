//===- ParamScopeWorkTest.cpp - Parallel work over parameter scopes -------===//

#include "ZADO/transforms/ParamScopeWork.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace V::ZADO;

namespace {

constexpr size_t kItems = 64;
/// The one large item: last, as a program's main is, so that the workers
/// start it before all the items in front of it.
constexpr size_t kLarge = kItems - 1;

/// A run that stops at a failing item keeps what one thread in item order
/// would have shown, whichever items the workers took first.
TEST(ParamScopeWorkTest, LargeItemsFirstShowWhatItemOrderShows) {
  for (std::optional<size_t> failing :
       {std::optional<size_t>(), std::optional<size_t>(10),
        std::optional<size_t>(kLarge)}) {
    MLIRContext context;
    std::vector<std::string> seen;
    ScopedDiagnosticHandler record(&context, [&](Diagnostic &diagnostic) {
      seen.push_back(diagnostic.str());
      return success();
    });
    ParamScopeWalkCache shared;
    std::vector<std::atomic<int>> runs(kItems);
    forEachWithCollector(
        &context, kItems, shared,
        [&](size_t index, ParamScopeWalkCache &) {
          ++runs[index];
          emitError(UnknownLoc::get(&context)) << "item " << index;
          return index != failing;
        },
        [&](size_t index, size_t limit) -> size_t {
          return index == kLarge ? limit : 4;
        });
    size_t end = failing ? *failing + 1 : kItems;
    std::vector<std::string> expected;
    for (size_t index = 0; index < end; ++index) {
      expected.push_back("item " + std::to_string(index));
      EXPECT_EQ(runs[index].load(), 1) << index;
    }
    EXPECT_EQ(seen, expected) << "failing: " << failing.value_or(kItems);
  }
}

} // namespace
