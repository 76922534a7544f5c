//===- BytecodeTest.cpp - pop types in bytecode ---------------------------===//
//
// Records read from files come from outside: a record whose references lead
// back to itself is refused at the nesting bound, never followed until the
// stack runs out.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"

#include "../BytecodeRecords.h"

#include "mlir/AsmParser/AsmParser.h"

using namespace mlir;
using namespace zelk_test;

namespace {

class POPBytecodeTest
    : public BytecodeRecordTest<V::ZADO::POP::POPDialect> {};

TEST_F(POPBytecodeTest, ReferenceCyclesStopAtTheNestingBound) {
  Type array = parseType("!pop.array<4, index>", &context);
  ASSERT_TRUE(array);
  EXPECT_FALSE(readSelfNested(array));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(),
            "attributes and types nest more than 512 levels deep");
}

} // namespace
