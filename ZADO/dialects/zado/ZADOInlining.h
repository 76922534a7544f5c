//===- ZADOInlining.h - Calls inlined into control-flow scopes -*- C++ -*-===//
//
// zado bodies end in zado.return and keep structured control flow, so an
// inlined callee body cannot be spliced into its caller's block: it goes
// into a scope operation that takes the call's place, and each return of the
// body becomes an exit from that scope. For an ordinary call the scope is an
// `hlcf.loop` labelled "inlined_cf_scope" and each return an `hlcf.break`
// with that label. The bookkeeping of inlining (inline counts of source
// locations, tail-call marks, locations of the inlined operations) and the
// size measure of the automatic inliner live here too.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOINLINING_H
#define ZADO_DIALECTS_ZADO_ZADOINLINING_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include <optional>
#include <utility>

namespace mlir {
class IRMapping;
class RewriterBase;
} // namespace mlir

namespace V::ZADO {

/// The label of the loop an inlined call body goes into.
inline constexpr ::llvm::StringLiteral kInlinedScopeLabel = "inlined_cf_scope";

/// The scope of an ordinary call: an `hlcf.loop` labelled
/// "inlined_cf_scope" at the call's location, with the call's result types
/// and no loop-carried values, and the action that turns a `zado.return`
/// into an `hlcf.break` with that label and the same operands.
InlinedScope createLoopInlinedScope(::mlir::RewriterBase &rewriter,
                                    ::mlir::Operation *call);

/// Whether the callee body is copied (the callee stays in use) or moved.
enum class InlineMode { Clone, Move };

/// The scope that replaced a call, and whether it can be dissolved: the
/// callee body ended in its only return.
struct InlinedCall {
  ::mlir::Operation *scope = nullptr;
  bool canDissolve = false;
};

/// Inlines `callee` at `call`, whose operands become the body's leading
/// arguments.
InlinedCall inlineCallIntoScope(::mlir::IRMapping &mapping,
                                ::mlir::Operation *call, ::mlir::Region &callee,
                                InlineMode mode);
/// The same with the rewriter positioned before the call and the argument
/// values given.
InlinedCall inlineRegionIntoScope(::mlir::RewriterBase &rewriter,
                                  ::mlir::IRMapping &mapping,
                                  ::mlir::Operation *call,
                                  ::mlir::ValueRange arguments,
                                  ::mlir::Region &callee, InlineMode mode);

/// Whether `callee` is one block that ends in its only return (nested
/// function bodies aside): inlined, its scope could be dissolved.
bool endsInOnlyReturn(::mlir::Region &callee);
/// Whether `call`, whose callee body ends in its only return, can have that
/// body copied straight in front of it: a `zado.call` that gives every
/// argument of the body.
bool canInlineCallInPlace(::mlir::Operation *call, ::mlir::Region &callee);
/// Copies such a body in front of `call`, fits the copies to the call as
/// inlining into a scope does, and replaces the call by the returned values:
/// the same IR as inlining into a scope and dissolving it without updating
/// locations, without making the scope and its exit to take them apart.
void inlineCallInPlace(::mlir::IRMapping &mapping, ::mlir::Operation *call,
                       ::mlir::Region &callee);
/// The two halves of that: the copy of such a body, whose arguments become
/// `arguments`, at the rewriter's position (in front of `call`), fitted to
/// the call; and the replacement of the call by `values`, the returned
/// values as the caller takes them, with the use lists the replacement of
/// the call by a scope and of the scope by those values would leave.
void copyBodyInPlace(::mlir::RewriterBase &rewriter,
                     ::mlir::IRMapping &mapping, ::mlir::Operation *call,
                     ::mlir::ValueRange arguments, ::mlir::Region &callee);
void replaceCallInPlace(::mlir::Operation *call, ::mlir::ValueRange values);
/// Gives the operations from `first` up to `end` of one block the
/// call-site locations of the call at `callLoc`, as updateInlinedScope gives
/// them to the body of a scope without debug information of its own when
/// no update is deferred: a body copied in place with its locations updated
/// is then the dissolved scope.
void updateInlinedOps(::mlir::Operation *first, ::mlir::Operation *end,
                      ::mlir::Location callLoc);

/// Keeps a `zado.source_loc` naming the same call after it is inlined at a
/// call whose location is `callLoc`.
void updateSourceLocForInlining(::mlir::Operation *sourceLoc,
                                ::mlir::Location callLoc,
                                ::mlir::RewriterBase &rewriter);

/// Finishes a scope after inlining: records the location update (in
/// deferred mode, as the attribute `marker` on the scope), applies it at once,
/// or, when locations are never updated, dissolves a dissolvable scope.
void finishInlinedScope(::mlir::Operation *scope,
                        std::optional<::llvm::StringRef> marker,
                        bool updateLocations, bool canDissolve);
/// Gives the operations of a scope call-site locations and dissolves it when
/// bit 0 of `markerValue` is set.
void updateInlinedScope(::mlir::Operation *scope,
                        ::mlir::IntegerAttr markerValue,
                        std::optional<::llvm::StringRef> marker);
/// Applies every update deferred under `marker` inside `function`.
void applyDeferredInlineUpdates(::mlir::Operation *function,
                                ::llvm::StringRef marker);
/// Moves the body of an `hlcf.loop` scope in front of it and replaces its
/// results by the operands of the body's terminator; other operations stay.
void dissolveInlinedScope(::mlir::RewriterBase &rewriter,
                          ::mlir::Operation *scope);

/// The size of a function for the inliner: its operations, itself included,
/// without those of the debuginfo dialect; 0 for null.
unsigned countNonDebugInfoOps(::mlir::Operation *function);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOINLINING_H
