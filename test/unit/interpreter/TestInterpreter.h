//===- TestInterpreter.h - An interpreter with memory only, for tests -*- C++ -*-===//
//
// The memory operations and operation handlers need an interpreter object;
// this one runs nothing and keeps no frames. It records the results a handler
// gives and counts what the memory tells it, so tests can check that stack
// allocations and resets reach the interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_INTERPRETER_TESTINTERPRETER_H
#define ZELK_TEST_UNIT_INTERPRETER_TESTINTERPRETER_H

#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Region.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace V::testing {

class TestInterpreter : public InterpreterBase {
public:
  using InterpreterBase::InterpreterBase;
  void noteStackAllocation() override { ++stackAllocations; }
  void resetFrames() override { ++frameResets; }
  void setResults(llvm::ArrayRef<mlir::Attribute> values) override {
    results.assign(values.begin(), values.end());
  }

  mlir::Region *lookupFunction(mlir::SymbolRefAttr) override { return nullptr; }
  void exitOperation(mlir::Operation *, llvm::ArrayRef<mlir::Attribute>) override {}
  void enterRegion(mlir::Region &, llvm::ArrayRef<mlir::Attribute>) override {}
  InterpretResult enterFunction(mlir::Region &body,
                                llvm::ArrayRef<mlir::Attribute>) override {
    return notRunning(body);
  }
  void returnFromFunction(llvm::ArrayRef<mlir::Attribute>) override {}
  mlir::Operation *getCallOp(uint64_t) override { return nullptr; }
  InterpretResult foldOperation(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute>) override {
    return InterpretResult::failure(op->getLoc(),
                                    ErrorOrSuccess::staticError("not running"));
  }
  InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>>
  callFunction(mlir::Region &body, llvm::ArrayRef<mlir::Attribute>) override {
    return notRunning(body).takeError();
  }
  InterpreterError addCallStackNotes(InterpreterError error) override {
    return error;
  }

  unsigned stackAllocations = 0;
  unsigned frameResets = 0;
  llvm::SmallVector<mlir::Attribute> results;

private:
  static InterpretResult notRunning(mlir::Region &body) {
    return InterpretResult::failure(body.getLoc(),
                                    ErrorOrSuccess::staticError("not running"));
  }
};

/// A little-endian target with \p pointerBits-bit pointers of address space 0.
inline TargetInfoAttr makeTarget(mlir::MLIRContext &context, unsigned pointerBits,
                                 std::optional<int64_t> indexBits = std::nullopt) {
  unsigned alignmentBits = 8;
  while (alignmentBits < pointerBits)
    alignmentBits *= 2;
  std::string layout = "e-p:" + std::to_string(pointerBits) + ":" +
                       std::to_string(alignmentBits) +
                       "-i1:8-i8:8-i16:16-i32:32-i64:64-i128:128-f16:16-f32:32-f64:64";
  auto parsed = DataLayout::parse(layout);
  EXPECT_TRUE(parsed.hasValue());
  return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"), "",
                             "", std::move(*parsed), llvm::Reloc::Static, 0,
                             indexBits, "", "");
}

/// The error text of a result, or "success" / "value".
template <typename T> std::string messageOf(const ErrorOr<T> &result) {
  return result.isError() ? result.getMessage().str() : "value";
}
inline std::string messageOf(const ErrorOrSuccess &result) {
  return result.isError() ? result.getMessage().str() : "success";
}

} // namespace V::testing

#endif // ZELK_TEST_UNIT_INTERPRETER_TESTINTERPRETER_H
