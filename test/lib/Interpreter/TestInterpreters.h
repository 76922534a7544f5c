//===- TestInterpreters.h - Interpreters with a test owner -----*- C++ -*-===//
//
// The elaborator owns the interpreters in the compiler; in tests a small
// owner stands in for it: it finds the functions of one module by name and
// compiles each body once.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_LIB_INTERPRETER_TESTINTERPRETERS_H
#define ZELK_TEST_LIB_INTERPRETER_TESTINTERPRETERS_H

#include "ZADO/interpreter/ComptimeInterpreter.h"
#include "ZADO/interpreter/FrameInterpreterImpl.h"

#include "llvm/ADT/DenseMap.h"

#include <memory>

namespace mlir {
class DialectRegistry;
class ModuleOp;
} // namespace mlir

namespace V::test {

/// The body of the `func.func` named \p callee in \p module; null when there
/// is none.
mlir::Region *lookupTestFunction(mlir::Operation *module, mlir::SymbolRefAttr callee);

class TestComptimeInterpreter : private ComptimeInterpreterOwner,
                                public ComptimeInterpreter {
public:
  TestComptimeInterpreter(mlir::Operation *module, TargetInfoAttr target);

  mlir::Region *lookupFunction(mlir::SymbolRefAttr callee) override {
    return lookupTestFunction(module, callee);
  }
  /// How many bodies were compiled.
  unsigned getCompiledCount() const { return programs.size(); }

private:
  InterpreterErrorOr<const ComptimeProgram *> getProgram(mlir::Region &body) override;

  mlir::Operation *module;
  llvm::DenseMap<mlir::Region *, std::unique_ptr<ComptimeProgram>> programs;
};

/// A frame interpreter whose bodies hold no parameters: substitution
/// changes nothing.
class TestFrameInterpreter : public FrameInterpreterImpl {
public:
  TestFrameInterpreter(mlir::Operation *module, uint32_t maxCallDepth,
                       TargetInfoAttr target);

  mlir::Region *lookupFunction(mlir::SymbolRefAttr callee) override {
    return lookupTestFunction(module, callee);
  }
  mlir::Type substituteType(mlir::Type type) override { return type; }
  mlir::Attribute substituteAttr(mlir::Attribute attr) override { return attr; }
  mlir::TypedAttr substituteTypedAttr(mlir::TypedAttr attr) override { return attr; }
  void beforeOperation(mlir::Operation *) override { substituteParams = true; }

private:
  mlir::Operation *module;
};

/// Registers the func, scf and llvm dialects and attaches test
/// interpretation models to their calls, returns, structured control flow
/// and stack memory operations.
void registerTestInterpreterModels(mlir::DialectRegistry &registry);

/// Registers the pass that evaluates marked functions.
void registerTestInterpreterPass();

} // namespace V::test

#endif // ZELK_TEST_LIB_INTERPRETER_TESTINTERPRETERS_H
