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
#include "ZADO/interpreter/ParamFrameInterpreter.h"

#include "llvm/ADT/DenseMap.h"

#include <memory>

namespace mlir {
class DialectRegistry;
class ModuleOp;
} // namespace mlir

namespace V::test {

/// The body of the `func.func`, or of the function-like operation (a
/// `zado.func` or `zado.generator`), named \p callee in \p module; null when
/// there is none.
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

/// A frame interpreter that binds parameters by name, the way the
/// elaborator's parametric interpreter binds them for the zado operations,
/// with plain scope and group stacks and no caches: a call opens a parameter
/// frame whose scopes see only their own bindings, a branch or loop body a
/// scope that sees the enclosing ones of its frame.
class TestFrameInterpreter : public ParamFrameInterpreter {
public:
  TestFrameInterpreter(mlir::Operation *module, uint32_t maxCallDepth,
                       TargetInfoAttr target);

  mlir::Region *lookupFunction(mlir::SymbolRefAttr callee) override {
    return lookupTestFunction(module, callee);
  }
  mlir::Type substituteType(mlir::Type type) override;
  mlir::Attribute substituteAttr(mlir::Attribute attr) override;
  void beforeOperation(mlir::Operation *) override { substituteParams = true; }

  bool bindParam(mlir::Attribute paramDecl, mlir::Attribute value) override;
  void onParamRebound() override { ++rebinds; }
  void enterScope(mlir::Operation *op, mlir::Region &region) override;
  void leaveScope() override;
  ErrorOr<ResolvedCallee> resolveCallee(mlir::SymbolRefAttr callee) override;
  ErrorOr<mlir::Type> getFuncTypeOfGenerator(mlir::SymbolRefAttr callee) override;
  InterpreterErrorOr<mlir::TypedAttr>
  evaluateCall(mlir::TypedAttr callee, llvm::ArrayRef<mlir::Attribute> paramValues,
               mlir::Location loc, llvm::ArrayRef<mlir::Attribute> arguments) override;
  InterpreterErrorOr<mlir::TypedAttr>
  evaluateCallWithResultSlot(mlir::TypedAttr callee,
                             llvm::ArrayRef<mlir::Attribute> paramValues,
                             mlir::Location loc,
                             llvm::ArrayRef<mlir::Attribute> arguments) override;

  /// The bindings of one region being run.
  struct Scope {
    mlir::Operation *op = nullptr;
    mlir::Region *region = nullptr;
    /// The call it belongs to: the number of parameter frames that calls
    /// had opened when it was entered.
    size_t callLevel = 0;
    llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>> names;
  };
  llvm::ArrayRef<Scope> getScopes() const { return scopes; }
  /// How often a binding was replaced.
  unsigned rebinds = 0;

private:
  void leaveScopesFrom(size_t level) override;
  /// Runs \p callee with its parameters bound in an interpreter of its own.
  template <typename RunFn>
  InterpreterErrorOr<mlir::TypedAttr> runNested(mlir::TypedAttr callee,
                                                llvm::ArrayRef<mlir::Attribute> paramValues,
                                                mlir::Location loc, RunFn run);

  mlir::Operation *module;
  llvm::SmallVector<Scope> scopes;
};

/// Registers the func, scf and llvm dialects and attaches test
/// interpretation models to their calls, returns, structured control flow
/// and stack memory operations.
void registerTestInterpreterModels(mlir::DialectRegistry &registry);

/// Registers the pass that evaluates marked functions.
void registerTestInterpreterPass();

} // namespace V::test

#endif // ZELK_TEST_LIB_INTERPRETER_TESTINTERPRETERS_H
