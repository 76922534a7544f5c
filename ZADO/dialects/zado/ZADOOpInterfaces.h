//===- ZADOOpInterfaces.h - Interfaces of zado operations -------*- C++ -*-===//
//
// The operation interfaces of the zado dialect and the small records their
// methods exchange. Kept apart from the operation classes so that code that
// only asks interfaces need not see every operation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOOPINTERFACES_H
#define ZADO_DIALECTS_ZADO_ZADOOPINTERFACES_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"

#include "mlir/IR/OpDefinition.h"

#include <functional>

namespace mlir {
class RewriterBase;
} // namespace mlir

namespace V::ZADO {

/// How a declared parameter is defined: by expressions, by regions, or both.
struct ParamDefinition {
  ::llvm::ArrayRef<TypedAttr> exprs;
  ::llvm::ArrayRef<::mlir::Region *> regions;
};

using ParamAttrUseFn = ::llvm::function_ref<::mlir::WalkResult(Attribute)>;
using ParamTypeUseFn = ::llvm::function_ref<::mlir::WalkResult(Type)>;

/// The uses of an ordinary operation: its result types, the entry-block
/// argument types of its regions, then its attribute dictionary with the
/// properties. Stops at the first interrupt.
::mlir::WalkResult defaultWalkParamUses(::mlir::Operation *op,
                                        ParamAttrUseFn attrFn,
                                        ParamTypeUseFn typeFn);

/// Where a call's inlined body goes: the operation that receives it, and the
/// action that rewrites each terminator of the body. Empty when the call
/// cannot be inlined.
struct InlinedScope {
  ::mlir::Operation *scope = nullptr;
  std::function<void(::mlir::Operation *)> rewriteTerminator;

  explicit operator bool() const { return scope != nullptr; }
};

/// The check of every generator user: inside a concrete `zado.func` only a
/// plain symbol may be referenced, and only by operations allowed there.
::llvm::LogicalResult verifyGeneratorUse(::mlir::Operation *op);

/// Whether a type is a token type of any dialect: tokens order operations
/// and are never values a zado operation takes or produces.
bool isTokenType(Type type);

/// The name a symbol is emitted under: the plain name held by its linkage
/// name, the symbol name without one, null while it is an expression.
StringAttr getEffectiveLinkageName(TypedAttr linkageName, StringAttr symName);

} // namespace V::ZADO

#include "ZADO/dialects/zado/ZADOOpInterfaces.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOOPINTERFACES_H
