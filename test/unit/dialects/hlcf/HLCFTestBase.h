//===- HLCFTestBase.h - Shared fixture of the hlcf unit tests ---*- C++ -*-===//
//
// A context with zado and hlcf loaded, IR read from text, and the lookups of
// the operations the tests ask about.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TEST_UNIT_DIALECTS_HLCF_HLCFTESTBASE_H
#define ZADO_TEST_UNIT_DIALECTS_HLCF_HLCFTESTBASE_H

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FormatVariadic.h"

#include <gtest/gtest.h>

namespace hlcf_test {

class HLCFTest : public ::testing::Test {
protected:
  HLCFTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<V::HLCF::HLCFDialect>();
  }

  /// Reads \p text as the body of a module; fails the test when it does not
  /// read.
  mlir::ModuleOp parse(llvm::StringRef text) {
    module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return module.get();
  }

  /// The \p n-th operation of type OpT in the module, in walk order.
  template <typename OpT> OpT find(unsigned n = 0) {
    OpT found;
    module->walk<mlir::WalkOrder::PreOrder>([&](OpT op) {
      if (n-- == 0) {
        found = op;
        return mlir::WalkResult::interrupt();
      }
      return mlir::WalkResult::advance();
    });
    EXPECT_TRUE(found) << "no " << OpT::getOperationName().str() << " #" << n;
    return found;
  }

  /// The value of the \p n-th zado.param.constant.
  mlir::Attribute constant(unsigned n) {
    return find<V::ZADO::ParamConstantOp>(n).getValue();
  }

  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

/// Successors as (region or -1 for the exit, number of values) pairs.
using SuccessorList = std::vector<std::pair<int, size_t>>;

inline SuccessorList
describe(llvm::ArrayRef<V::HLCF::ControlFlowSuccessor> successors) {
  SuccessorList list;
  for (const V::HLCF::ControlFlowSuccessor &successor : successors)
    list.emplace_back(successor.region ? int(*successor.region) : -1,
                      successor.values.size());
  return list;
}

} // namespace hlcf_test

#endif // ZADO_TEST_UNIT_DIALECTS_HLCF_HLCFTESTBASE_H
