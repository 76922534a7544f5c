//===- AsyncCalls.h - Coroutines of async calls and origin sets -*- C++ -*-===//

#ifndef ZADO_FRONTEND_ASYNCCALLS_H
#define ZADO_FRONTEND_ASYNCCALLS_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/emit/EmitterForward.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

/// The origin set a signature keeps: each of its origin-set parameters
/// (those before its trailing implicit ones) as a mutable origin, then
/// \p extra (an origin-set value) when given.
mlir::TypedAttr makeSignatureOriginSet(PogListAttr pogs,
                                       llvm::ArrayRef<ParamDeclAttr> decls,
                                       mlir::MLIRContext *context,
                                       mlir::TypedAttr extra = {});
/// The origins a call keeps borrowed: those its reference arguments are
/// bound to, then those of the references it is passed.
mlir::TypedAttr getCallOriginSet(mlir::Operation *call);
/// `Coroutine[T, origins]` (or `RaisingCoroutine` for a raising callee)
/// for a call of \p callee at \p node in \p context; null after a report.
mlir::Type getCoroutineType(DeclNode *context, const ASTNode *node,
                            GeneratorType callee, mlir::TypedAttr originSet);
/// The coroutine value of the async call \p call, made from its raw
/// coroutine and delivered into \p dest; empty after a report.
UValue emitCoroutineResult(ExprEmitter &emitter, mlir::Operation *call,
                           const ASTNode *node, GeneratorType callee,
                           LValue &dest);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ASYNCCALLS_H
