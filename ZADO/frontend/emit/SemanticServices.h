//===- SemanticServices.h - What the emitter asks of the resolver -*- C++ -*-===//
//
// The expression emitter decides copies, moves and conversions from a few
// facts about types (register passing, copyability, equivalence) and hands
// every call to overload resolution. Those answers belong to the type
// utilities, overload resolution and trait conformance; the emitter reaches
// them only through the functions below.
//
// Calls that need overload resolution report, once per session, that this
// build cannot resolve them, and give no value. Type facts that need trait
// conformance answer for the types whose nature is fixed (MLIR types and the
// builtin scalar types of zado are passed in registers and copied bit for
// bit) and conservatively for declared types.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SEMANTICSERVICES_H
#define ZADO_FRONTEND_SEMANTICSERVICES_H

#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "llvm/Support/SMLoc.h"

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

class DeclNode;
class ExprEmitter;
class ParserSession;

//===----------------------------------------------------------------------===//
// Type facts
//===----------------------------------------------------------------------===//

/// The type of the compile-time value a declaration stands for; null when
/// it has none yet.
mlir::Type getDeclValueType(DeclNode *decl);
bool isRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                        ParserSession &session);
bool isTrivialRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                               ParserSession &session);
bool isTriviallyCopyable(mlir::Type type, llvm::SMLoc loc,
                         ParserSession &session);
bool conformsToImplicitlyCopyable(mlir::Type type, llvm::SMLoc loc,
                                  ParserSession &session);
bool conformsToCopyable(mlir::Type type, llvm::SMLoc loc,
                        ParserSession &session);
bool conformsToMovable(mlir::Type type, llvm::SMLoc loc,
                       ParserSession &session);
bool conformsToImplicitlyDeletable(mlir::Type type, llvm::SMLoc loc,
                                   ParserSession &session);
/// The register-passable kind of \p type (2 trivially register-passable,
/// 1 register-passable, 0 memory-only), or \p fallback where the kind
/// depends on parameters not bound yet: a value bounded by a trait, a
/// struct whose register-passability is conditional.
unsigned classifyRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                                  ParserSession &session, unsigned fallback);
/// Whether \p type is, or may turn out to be once its parameters are
/// bound, register-passable.
bool mayBeRegisterPassable(mlir::Type type, llvm::SMLoc loc,
                           ParserSession &session);
/// Whether copying (\p kind 3), moving (4) or destroying (5) a value of
/// \p type is trivial, by its conformance's triviality member: 0 trivial,
/// 1 not trivial, 2 not known (yet).
unsigned queryTrivialityWitness(mlir::Type type, llvm::SMLoc loc,
                                unsigned kind, ParserSession &session);
bool typeRefersToComptimeOrigin(mlir::Type type, ParserSession &session);

/// Appends \p type in source syntax, in single quotes.
ParserDiagnostic &appendType(ParserDiagnostic &diagnostic, mlir::Type type);
/// Appends a compile-time value, in single quotes.
ParserDiagnostic &appendTypeValue(ParserDiagnostic &diagnostic,
                                  mlir::TypedAttr value);

/// Converts \p value (produced by \p node) to \p target; may consume
/// \p dest. Reports its own errors.
UValue emitValueConversion(ExprEmitter &emitter, const UValue &value,
                           const ASTNode *node, mlir::Type target,
                           LValue &dest);

/// The compile-time generator value \p generator bound to no explicit
/// parameters, its own `where` clauses discharged (the caller has proven
/// them).
mlir::TypedAttr instantiateGeneratorValue(mlir::TypedAttr generator,
                                          ExprEmitter &emitter);

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

/// Emits the call of \p callee, a callee resolved for \p operands (a
/// compile-time function value, or a run-time value of function type),
/// and gives its result delivered into the operands' destination.
UValue emitResolvedCall(ExprEmitter &emitter, const UValue &callee,
                        CallOperands &operands);
/// Tells the session's listener which overloads a call written in source
/// may call; nothing for implicit conversions, copies and moves.
void notifySignatureListener(ParserSession &session,
                             llvm::ArrayRef<DeclNode *> candidates,
                             CallKind kind, llvm::SMLoc endLoc,
                             const CallOperands &operands);

UValue emitConstructorCall(ExprEmitter &emitter, mlir::Type type,
                           CallOperands &operands);
/// Calls member \p name of the first operand's type with the rest as
/// arguments.
UValue emitCallToNamedMember(ExprEmitter &emitter, llvm::StringRef name,
                             CallOperands &operands);
UValue emitIndirectCall(ExprEmitter &emitter, const UValue &callee,
                        CallOperands &operands);
/// Whether \p callee names a function with every parameter of its
/// generator bound: a function type generator over no parameters. A member
/// the resolution bound this completely is called as resolved
/// (`emitResolvedCall`): its binding chose it for the operands, found its
/// constraints true and made the copies they ask for, so binding its bound
/// function type to them again, as a call through a value does, can only
/// agree.
bool isFullyBoundFunctionRef(const UValue &callee);
/// Whether \p value is a compile-time type bounded by the closure trait of
/// a function type: a call of it calls the bound type's `__call__`.
bool isClosureBoundTypeValue(ParserSession &session, const UValue &value);
UValue emitOverloadedCall(OverloadSetRecord &set, CallOperands &operands,
                          ExprEmitter &emitter);
UValue resolveOverloadSetForDest(ExprEmitter &emitter,
                                 OverloadSetRecord &set, LValue &dest);
/// The callee of the best overload of member \p name of \p receiverType,
/// found without reporting anything; empty when none fits.
UValue tryResolveMemberCall(ExprEmitter &emitter, mlir::Type receiverType,
                            llvm::StringRef name, CallOperands &operands);
/// The members named \p name of \p type; null after a reported failure.
std::optional<llvm::SmallVector<DeclNode *, 4>>
lookupMemberCandidates(ExprEmitter &emitter, mlir::Type type,
                       llvm::StringRef name, const ASTNode *node);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SEMANTICSERVICES_H
