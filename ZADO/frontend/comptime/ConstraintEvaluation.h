//===- ConstraintEvaluation.h - Propositions of constraints -----*- C++ -*-===//
//
// A constraint pairs a boolean proposition over compile-time parameters
// with the place that wrote it. Propositions are brought to the form the
// implication check reasons about before they are wrapped.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CONSTRAINTEVALUATION_H
#define ZADO_FRONTEND_CONSTRAINTEVALUATION_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class DeclNode;
class DeclResolver;
class ParamBinder;
class ParserDiagnostic;

/// How a list of constraints fares against the evidence of a scope.
enum class ConstraintCheckResult : uint8_t {
  /// One is false; the error was reported.
  Violated = 0,
  /// None is false, some cannot be decided; those were handed back.
  Deferred = 1,
  /// All hold, or there were none.
  Satisfied = 2,
};

/// Creates the error of a violated check at the given position (none: the
/// caller's own) and returns it, for the checker to finish.
using ConstraintErrorEmitter =
    llvm::function_ref<ParserDiagnostic &(std::optional<llvm::SMLoc>)>;

/// Decides \p constraints (with \p binder's values substituted when given)
/// against the constraints known in \p scope and the scopes around it. A
/// false one is reported through \p emitError with a note per false
/// constraint that quotes it as \p declared writes it (the checked one when
/// \p declared is empty); undecided ones are appended to \p deferred.
ConstraintCheckResult
checkConstraints(DeclNode *scope, llvm::ArrayRef<ConstraintAttr> constraints,
                 llvm::ArrayRef<ConstraintAttr> declared,
                 ConstraintErrorEmitter emitError,
                 llvm::SmallVectorImpl<ConstraintAttr> *deferred,
                 ParamBinder *binder);

/// Notes on \p diagnostic that \p constraint needs evidence, and where each
/// function its proposition calls, which cannot be evaluated, is declared.
void noteConstraintNeedsEvidence(DeclResolver &resolver,
                                 ParserDiagnostic &diagnostic,
                                 ConstraintAttr constraint);

/// Rewrites the short-circuit forms of a freshly emitted proposition:
/// cond(c, t, c) is c and t, cond(c, c, f) is c or f, also under a field
/// extraction. The result keeps printing as written (preserved sugar); any
/// other proposition comes back unchanged.
mlir::TypedAttr normalizeConstraintProposition(mlir::TypedAttr proposition);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CONSTRAINTEVALUATION_H
