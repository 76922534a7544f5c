//===- TraitBinding.h - Type values bound to trait-bounded parameters -*- C++ -*-===//
//
// The conversion side of binding a type value to a parameter declared with
// a trait bound; the deciding side, typeSatisfiesBound, is declared with
// argument binding.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_TRAITBINDING_H
#define ZADO_FRONTEND_TRAITBINDING_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/Support/SMLoc.h"

#include <utility>

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ExprEmitter;
class ParserSession;
class UValue;

/// The first trait of \p traits whose declaration defines a closure, or
/// null.
DeclNode *findClosureTraitDecl(ParserSession &session, LIT::TraitType traits);
/// The function type whose closure trait \p type is, when it is one and
/// (unless \p withOwnParams) names no parameters of the trait's own; null
/// otherwise.
FuncTypeGeneratorType getClosureTraitSignature(ParserSession &session,
                                               mlir::Type type,
                                               bool withOwnParams = false);
/// Whether the function \p symbol satisfies \p bound; never reports.
bool functionSatisfiesTrait(ParserSession &session, DeclNode *use,
                            llvm::SMLoc loc, mlir::TypedAttr symbol,
                            LIT::AnyTraitType bound);

/// \p value (written at \p node), of type \p source, as a value of the
/// trait-bounded \p target: the bound value, null after a report; the flag
/// is false when no rule applies and the caller may try other conversions.
std::pair<mlir::TypedAttr, bool>
convertToTraitValue(ExprEmitter &emitter, const UValue &value,
                    const ASTNode *node, mlir::Type source, mlir::Type target);
/// The type value \p value bound to \p traits (upcast to them); reports
/// when it is not a compile-time value or its type does not conform.
mlir::TypedAttr bindTypeToTrait(ExprEmitter &emitter, const UValue &value,
                                const ASTNode *node, LIT::TraitType traits);
/// An MLIR type value bound to \p traits through the stub struct standing
/// for MLIR types; null after a report.
mlir::TypedAttr bindMLIRTypeToTrait(ExprEmitter &emitter, const UValue &value,
                                    const ASTNode *node, LIT::TraitType traits);
/// The closure type standing for the function \p symbol where the closure
/// trait \p closureTrait is expected: its function-pointer wrapper; null
/// when it cannot be built.
mlir::Type getFunctionClosureType(ParserSession &session, DeclNode *scope,
                                  llvm::SMLoc loc, mlir::TypedAttr symbol,
                                  DeclNode *closureTrait);
/// The function \p symbol bound to \p bound; null after a report.
mlir::TypedAttr bindFunctionToTrait(ExprEmitter &emitter, const UValue &value,
                                    const ASTNode *node, mlir::TypedAttr symbol,
                                    LIT::AnyTraitType bound);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_TRAITBINDING_H
