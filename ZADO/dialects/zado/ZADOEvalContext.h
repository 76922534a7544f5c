//===- ZADOEvalContext.h - Where parameter values are evaluated -----------===//
//
// Parameter values may still contain work (applications of generators,
// reflection queries, deferred types) whose answer depends on where they are
// evaluated. The parameter machinery asks a `ParamEvalContext`; this base
// implementation answers from the operations of one symbol-table scope, and
// the front end, the lowering and the elaborator refine it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOEVALCONTEXT_H
#define ZADO_DIALECTS_ZADO_ZADOEVALCONTEXT_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace V::ZADO {

class ParamBinder;

/// What `lookupStructGenerator` finds behind a struct reference.
struct StructGeneratorRecord {
  ::mlir::Operation *op = nullptr;
  /// The declaration's field queries; null when the operation does not
  /// describe its fields.
  StructDeclInterface decl;
  ::llvm::SmallVector<TypedAttr> paramValues;
  ::llvm::SmallVector<TypedAttr> extraValues;
  /// The `zado.struct.instance` of the struct, when the context has already
  /// instantiated it; this context never has one.
  ::mlir::Operation *instance = nullptr;
};

class ParamEvalContext {
public:
  ParamEvalContext(::mlir::Operation *scope = nullptr,
                   ::mlir::SymbolTableCollection *symbolTables = nullptr)
      : scope(scope), symbolTables(symbolTables) {}
  virtual ~ParamEvalContext();

  /// The `zado.struct.generator` behind a (possibly sugared) type generator
  /// reference, with the reference's parameter values.
  virtual std::optional<StructGeneratorRecord>
  lookupStructGenerator(::mlir::Attribute attr);
  /// The `zado.conformance` named `name` in the symbol table of `place`.
  virtual ::mlir::Operation *lookupConformance(StringAttr name,
                                               ::mlir::Operation *place);
  /// Runs `callback` with a binder of each declaration to the value at the
  /// same index.
  virtual void
  withBinder(::llvm::ArrayRef<ParamDeclAttr> decls,
             ::llvm::ArrayRef<TypedAttr> values,
             ::llvm::function_ref<void(ParamBinder &)> callback);
  /// The value of a generator application, or no value.
  virtual std::optional<::mlir::Attribute> evaluate(TypedAttr value);
  /// Whether checks that run during evaluation should report.
  virtual bool shouldReportErrors() { return false; }
  /// Receives the message of a failed check; this context drops it.
  virtual void reportError(const ::llvm::Twine &message) { (void)message; }
  /// The `zado.generator` that `symbol` names in scope, or null.
  virtual ::mlir::Operation *lookupGenerator(SymbolRefAttr symbol);
  /// The target that values are evaluated for; null for a context that
  /// evaluates for no particular target (folds that depend on the target's
  /// index width then wait).
  virtual ::V::TargetInfoAttr getTargetInfo() { return {}; }

  /// The application step of `evaluate`.
  std::optional<::mlir::Attribute> evaluateApply(ParamOperatorAttr apply);

  ::mlir::Operation *getScope() const { return scope; }
  ::mlir::SymbolTableCollection *getSymbolTables() const {
    return symbolTables;
  }

protected:
  ::mlir::Operation *lookupInScope(SymbolRefAttr symbol);

  ::mlir::Operation *scope;
  ::mlir::SymbolTableCollection *symbolTables;
};

/// Evaluates a parameter attribute by running its folder for the evaluator's
/// target. The folder captures the operand constants it reads. A context with
/// no target gives no value and the folder is not run: lanes whose width is
/// the target's index width cannot be decided without one. A folder answer
/// that is not a typed attribute is no value either, so no caller ever sees a
/// value without a type.
std::optional<TypedAttr> interpretOpByFolding(
    ParamEvalContext &evaluator,
    ::llvm::function_ref<::mlir::Attribute(::V::TargetInfoAttr)> folder);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOEVALCONTEXT_H
