//===- ArgumentPassing.h - Passing call arguments by convention -*- C++ -*-===//
//
// Each argument of a call is passed according to the convention of the
// callee input it binds to. The error slot of a raising callee is where the
// rules on raising contexts are enforced: the slot is the enclosing `try`'s
// error variable or the raising function's own error argument, and a call
// that may raise where nothing can catch it is an error.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_ARGUMENTPASSING_H
#define ZADO_FRONTEND_ARGUMENTPASSING_H

#include "ZADO/frontend/emit/ExprContext.h"
#include "ZADO/frontend/emit/UValue.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class Block;
class Type;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class ExprEmitter;
class LValue;

/// A value passed through a temporary for a `mut` argument, to be stored
/// back into where it came from once the call returned.
struct PendingWriteback {
  UValue source;
  ExprContextKind context;
  mlir::Value temporary;
};

/// One value bound to a callee input, with the node that made it (the
/// call's own node for a default or a slot).
struct BoundArgument {
  UValue value;
  const ASTNode *node = nullptr;
};

/// What passing the arguments of one call shares.
struct CallContext {
  ExprEmitter &emitter;
  const ASTNode *callNode;
  mlir::Location loc;
  /// The writebacks the call must perform, in the order they were made.
  llvm::SmallVector<PendingWriteback, 2> writebacks;
  /// The callee, once its type is known: a `!zado.func` generator.
  UValue callee;
  mlir::Type calleeType;
  /// Where the call's result goes; null when nobody asked.
  LValue *dest = nullptr;
  /// The types of the arguments passed so far, result and error slots
  /// left out: what a result built in place must not alias.
  llvm::SmallVector<mlir::Type, 4> passedTypes;
  /// Storage an argument only points into (a variadic list's array of
  /// element references): used again after the call, so that it lives
  /// until the callee has returned.
  llvm::SmallVector<mlir::Value, 1> keptAlive;
  /// Owned values the callee takes through storage it only points into
  /// (the elements of an owned pack): consumed by the call, so the caller
  /// does not destroy them.
  llvm::SmallVector<mlir::Value, 1> consumedByCall;
};

/// The SSA value that passes \p value (made by \p node) to a callee input
/// of \p convention and type \p inputType; null after a report.
/// \p fromDefault tells that the value is the input's default, which only
/// changes the phrase of errors. A `byref_result` input without a value
/// gets a fresh result temporary, a `byref_error` input the error slot.
mlir::Value prepareCallArgument(CallContext &call, const UValue &value,
                                const ASTNode *node, bool fromDefault,
                                uint32_t convention, mlir::Type inputType);

/// \p memory itself when it lies in the default address space; otherwise a
/// copy in a temporary when its type is trivially copyable, else null after
/// reporting that it cannot be copied.
mlir::Value checkAddressSpaceCopy(ExprEmitter &emitter, const ASTNode *node,
                                  ExprContextKind context, mlir::Value memory);

/// The error slot that a raising call at the end of \p block writes into:
/// walking outward, the first `lit.fn` or catching `lit.try` decides. A
/// `lit.try` catches when the walk came from the first block of its body
/// and its handler does not start with `zado.unreachable`; its slot is its
/// error variable. A raising `lit.fn` gives its error argument, any other
/// `lit.fn` nothing.
mlir::Value getCurrentErrorSlot(mlir::Block *block);

/// The error slot to pass for a callee input \p inputType (a `!lit.ref` to
/// the callee's error type) at the emitter's position; null after
/// reporting why the call cannot raise here. A callee that raises the never
/// type gets a fresh variable; a context whose error type is still open
/// takes the callee's.
mlir::Value prepareErrorSlot(ExprEmitter &emitter, const ASTNode *callNode,
                             mlir::Type inputType);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ARGUMENTPASSING_H
