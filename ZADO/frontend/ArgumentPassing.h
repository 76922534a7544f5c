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

#include "mlir/IR/Value.h"

namespace mlir {
class Block;
class Type;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class ExprEmitter;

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
