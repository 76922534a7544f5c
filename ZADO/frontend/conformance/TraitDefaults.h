//===- TraitDefaults.h - Trait default members inside structs ---*- C++ -*-===//
//
// A trait may give a method a default body and an associated alias a default
// value. A struct that conforms to the trait and does not write the member
// itself gets it from the trait: the member is listed in the struct as a
// stand-in for the trait's default until the struct's conformance check
// decides what it becomes (dropped, or a copy in the struct whose body calls
// the trait's default with `Self` bound to the struct).
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_TRAITDEFAULTS_H
#define ZADO_FRONTEND_TRAITDEFAULTS_H

#include "ZADO/dialects/lit/LITDialect.h"

namespace mlir {
class OpBuilder;
class Operation;
} // namespace mlir

namespace V::ZADO {

class ConformanceOp;
class DeclNode;
class DeclResolver;
struct StructMemberSynthesizer;
namespace LIT {
class FnOp;
} // namespace LIT

/// The node of the function \p symbol names (the trait method a copy in a
/// struct was made from), or null.
DeclNode *findFunctionDecl(DeclResolver &resolver, mlir::SymbolRefAttr symbol);

/// Lists in \p structDecl a stand-in for each default method and default
/// associated alias that \p traitDecl declares itself; false when the trait
/// cannot be completed or two traits default one alias (reported).
bool declareTraitDefaultMembers(DeclNode *structDecl, DeclNode *traitDecl);

/// Whether \p node is a struct's stand-in for a trait default not yet
/// settled by the struct's conformance check.
bool isTraitDefaultStandIn(DeclNode *node);

/// Settles a stand-in by completing the struct's conformance to the trait
/// that declares the default; false when that conformance fails.
bool resolveEnclosingTraitConformance(DeclNode *standIn);

/// Declares in the struct a copy of the trait's \p defaultFn typed as
/// \p requiredType (the requirement with `Self` bound to the struct); the
/// copy's body, pending, calls the default. \p placeholder takes the copy.
/// Null when the struct already holds a function of the copy's symbol.
LIT::FnOp declareInheritedTraitMethod(
    StructMemberSynthesizer &synthesizer, DeclNode *placeholder,
    mlir::StringAttr name, FuncTypeGeneratorType requiredType,
    LIT::FnOp defaultFn, DeclNode *defaultDecl, mlir::OpBuilder &builder,
    mlir::SymbolRefAttr traitSymbol, ConstraintAttr constraint);

/// Gives \p structDecl, whose conformance \p conformance to a trait is built
/// complete rather than checked (a struct the compiler synthesises), a copy
/// of each default method the trait declares itself, as the check gives one
/// to a struct from source, and adds its witness to the conformance. A
/// default that cannot be copied is left out.
void declareTraitDefaultCopies(DeclNode *structDecl, ConformanceOp conformance);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_TRAITDEFAULTS_H
