//===- ImplicitMembers.h - Members a struct gets without writing -*- C++ -*-===//
//
// A struct that is deletable, movable or copyable needs a destructor and
// constructors, and every struct answers at compile time whether its copy,
// move and destruction are trivial. Where the source writes none of these
// the front end writes them: declarations while the struct's members are
// resolved, bodies at once (destructor, fieldwise initializer) or when the
// constructor itself is first resolved.
//
// Struct resolution reaches this file through four entries:
// synthesizeLifecycleMembers once the fields are known, handleStructDecorator
// for each decorator of the struct (after its fields are resolved),
// resolveSynthesizedFnBody for a synthesised function whose body is pending,
// and resolveTrivialityAlias for the aliases declared here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_IMPLICITMEMBERS_H
#define ZADO_FRONTEND_IMPLICITMEMBERS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ExprEmitter;
class ParserSession;
struct StructMemberSynthesizer;
namespace LIT {
class FnOp;
class StructDeclOp;
class TraitDeclOp;
} // namespace LIT

//===----------------------------------------------------------------------===//
// Entries for struct resolution
//===----------------------------------------------------------------------===//

/// Declares what a struct whose fields are resolved needs of its lifecycle:
/// the destructor and its triviality alias when the struct is deletable,
/// the move and copy constructors with their aliases (recorded in
/// `moveInit`/`copyInit`) when it is movable or copyable; members the
/// struct writes itself are kept.
void synthesizeLifecycleMembers(DeclNode *structDecl);

/// Applies one decorator of a struct whose fields are resolved; false when
/// the decorator is not one this file handles (`@fieldwise_init` and the
/// `@explicit_destroy` filter).
bool handleStructDecorator(DeclNode *structDecl, const ASTNode *decorator);

/// Emits the pending body of a synthesised function (one ending in an
/// unresolved `lit.end_fn`); false when \p fnDecl holds none.
bool resolveSynthesizedFnBody(DeclNode *fnDecl);

/// Gives a triviality alias declared by synthesizeLifecycleMembers its
/// value, or marks it failed; false when \p aliasDecl is not such an alias.
bool resolveTrivialityAlias(DeclNode *aliasDecl);

//===----------------------------------------------------------------------===//
// The steps, for callers that need one of them alone
//===----------------------------------------------------------------------===//

/// The condition under which the struct conforms to the trait whose leaf
/// name is \p name: null for an unconditional conformance, nothing when
/// the struct does not list the trait.
std::optional<ConstraintAttr> findConformanceCondition(LIT::StructDeclOp op,
                                                       llvm::StringRef name);

/// The compile-time `Bool` made from the builtin boolean \p value; null
/// when it is not a compile-time value.
mlir::TypedAttr evaluateAsParamValue(llvm::SMLoc loc, ExprEmitter &emitter,
                                     mlir::TypedAttr value);

/// The witness \p witnessName of \p typeValue's conformance to
/// \p traitName, evaluated when the evaluator can; else the unevaluated
/// witness expression.
mlir::TypedAttr evaluateTraitWitness(ParamEvalContext *evaluator,
                                     mlir::TypedAttr typeValue,
                                     llvm::StringRef traitName,
                                     llvm::StringRef witnessName,
                                     mlir::Type resultType);

/// Whether one field's triviality adds nothing to a conjunction: constants
/// answer their truth; any other value answers true once it was met
/// before (null counts as one value), else nothing.
class TrivialityProbe {
public:
  TrivialityProbe(ExprEmitter &emitter, llvm::SMLoc loc)
      : emitter(emitter), loc(loc) {}

  /// The constant truth of \p value, if it has one.
  std::optional<bool> getConstant(mlir::TypedAttr value);
  /// getConstant, else true when \p value was met before; a value met for
  /// the first time is remembered and gives nothing.
  std::optional<bool> probe(mlir::TypedAttr value);

private:
  ExprEmitter &emitter;
  llvm::SMLoc loc;
  llvm::DenseSet<mlir::Attribute> seen;
};

/// Emits the body of a synthesised copy (\p isMove false) or move
/// constructor of the struct of \p synthesizer; false after a report.
bool emitCopyOrMoveInitBody(StructMemberSynthesizer &synthesizer,
                            DeclNode *ctorDecl, bool isMove);

/// The prelude trait \p traitName when \p fieldType is a parameter type that
/// one of \p constraints makes conform to it; else null.
LIT::TraitDeclOp findConstrainedConformance(
    mlir::Type fieldType, llvm::StringRef traitName, ParserSession &session,
    DeclNode *structDecl, llvm::ArrayRef<mlir::Attribute> constraints);

/// Declares the fieldwise `__init__` the decorator at \p loc asks for, unless
/// the struct writes one; \p isImplicit makes it an implicit conversion.
void applyFieldwiseInitDecorator(DeclNode *structDecl, llvm::SMLoc loc,
                                 bool isImplicit);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_IMPLICITMEMBERS_H
