//===- LifetimeWalks.h - The two walks of check-lifetimes -------*- C++ -*-===//
//
// The forward walk proves initialisation and leaves markers on operations
// for the backward walk, which finds where values die. Both are private to
// the checker.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_LIT_LIFETIMEWALKS_H
#define ZADO_TRANSFORMS_LIT_LIFETIMEWALKS_H

#include "ZADO/transforms/lit/LifetimeState.h"

namespace V::ZADO::LIT {

/// The markers the forward walk leaves for the backward walk.
inline constexpr ::llvm::StringLiteral kUnusedMarkDestroyed =
    ".zelk.unused.mark_destroyed";
inline constexpr ::llvm::StringLiteral kSelfPartiallyInitialized =
    ".zelk.self.partially.initialized";
inline constexpr ::llvm::StringLiteral kLiveAfterNoReturnCall =
    ".zelk.live.valueids.after.no.return.call";
inline constexpr ::llvm::StringLiteral kExtraOriginUses =
    ".zelk.extra.origin.uses";

/// Whether a value of `kind` needn't hold a value at `exit`.
bool isExemptAtExit(ValueOwnership kind, ::mlir::Operation *exit);
/// What decides how the walks treat the values at `exit`: which kinds it
/// exempts, and whether it is an error return.
unsigned getExitKey(::mlir::Operation *exit);
/// Merges the state of one incoming path into `target`.
void joinInitSets(::llvm::BitVector &target, const ::llvm::BitVector &source);
/// Whether `a`, `b` and `mask` are of one size and `a` and `b` have the same
/// bits wherever `mask` has one: a loop's earlier walk is reused for an
/// input that agrees with its own on the walk's footprint.
bool agreeOn(const ::llvm::BitVector &a, const ::llvm::BitVector &b,
             const ::llvm::BitVector &mask);

/// Reports uses of uninitialised values in `body`, starting from `initial`.
void runInitializationWalk(LifetimeState &state, ::mlir::Block &body,
                           ::llvm::BitVector initial);

/// Finds where the values of `body` die, inserts their destroys and
/// reports unused definitions and consumptions of values still needed.
/// `facts` are the propositions of the checked function's `where` clauses.
void runLivenessWalk(LifetimeState &state, ::mlir::Block &body,
                     ::llvm::ArrayRef<TypedAttr> facts);

/// The propositions of the `where` clauses of a `lit.fn` or closure, in the
/// names its body uses: its body constraints, then those of each argument.
::llvm::SmallVector<TypedAttr> collectFunctionFacts(::mlir::Operation *function);

/// What destroys a value of `type`: null when nothing needs to, a string
/// attribute with the reason when it cannot be destroyed implicitly, else
/// the destructor to call.
::mlir::Attribute findDestructor(DeclLookupContext &decls, ::mlir::Type type,
                                 ::llvm::ArrayRef<TypedAttr> facts);

} // namespace V::ZADO::LIT

#endif // ZADO_TRANSFORMS_LIT_LIFETIMEWALKS_H
