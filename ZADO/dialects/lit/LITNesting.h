//===- LITNesting.h - Answers from where a lit op stands --------*- C++ -*-===//
//
// Which op receives an error raised at a point, and the compile-time values
// that name a function, which depend on the declarations around it: a
// symbol constant typed by its full generator, a binding of the parameter
// it is, or a generator over its own parameters. Kept apart from the op
// headers, which most of the compiler includes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITNESTING_H
#define ZADO_DIALECTS_LIT_LITNESTING_H

#include "ZADO/dialects/lit/LITDialect.h"

namespace llvm {
class SmallBitVector;
} // namespace llvm

namespace V::ZADO::LIT {

class FnOp;
class TryOp;

/// The op that receives an error raised in `block`: the `lit.try` whose
/// `try` region holds it (unless its handler is only `zado.unreachable`),
/// else the enclosing `lit.fn` when it raises; null otherwise, also for a
/// null block. Closures are passed by.
::mlir::Operation *findEnclosingErrorHandler(::mlir::Block *block);

/// Whether the first finally region of `tryOp` does nothing but end: its
/// first block holds a lone `lit.try.yield`. Asked only of a try with a
/// finally block.
bool hasTrivialFinally(TryOp tryOp);

/// The value that refers to `fn` with `values` bound to the leading
/// parameters of its full generator (none when `values` is null); null when
/// the binding cannot be built. `binder`, when given, is the caller's: its
/// evaluator folds what the binding needs.
TypedAttr buildFunctionRefAttr(FnOp fn, ParamBinder *binder,
                               ParameterExprArrayAttr values);

/// The function as a generator over its own parameters, bound to `values`
/// when one of them is not `#zado.unbound` (with the parameters set in
/// `discharged`, when given, marked as discharged).
TypedAttr buildGeneratorRefAttr(FnOp fn, ParamBinder *binder,
                                ParameterExprArrayAttr values,
                                const ::llvm::SmallBitVector *discharged);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITNESTING_H
