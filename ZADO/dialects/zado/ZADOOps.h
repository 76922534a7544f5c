//===- ZADOOps.h - Operations of the zado dialect -------------------------===//
//
// The parameter value operations; the other zado operations join here as
// they are built.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOOPS_H
#define ZADO_DIALECTS_ZADO_ZADOOPS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"

namespace mlir {
class PatternRewriter;
class RewritePatternSet;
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

} // namespace V::ZADO

#include "ZADO/dialects/zado/ZADOOpInterfaces.h.inc"

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOOPS_H
