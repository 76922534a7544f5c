//===- LITVersionOps.cpp - The language version ---------------------------===//

#include "ZADO/dialects/lit/LITOps.h"

#include "ZADO/dialects/zado/ZADODType.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITVersionOps.cpp.inc"

void V::ZADO::LIT::registerVersionOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITVersionOps.cpp.inc"
      >();
}

/// Every component is an index scalar, whatever the operation is given.
static LogicalResult inferIndexScalar(MLIRContext *context,
                                      SmallVectorImpl<Type> &inferred) {
  inferred.push_back(SIMDType::getForDType(context, 1, DTypeCodes::Index));
  return success();
}

#define LIT_INFER_INDEX_SCALAR(OpTy)                                           \
  LogicalResult OpTy::inferReturnTypes(                                        \
      MLIRContext *context, std::optional<Location>, ValueRange,               \
      DictionaryAttr, OpaqueProperties, RegionRange,                           \
      SmallVectorImpl<Type> &inferred) {                                       \
    return inferIndexScalar(context, inferred);                                \
  }
LIT_INFER_INDEX_SCALAR(ZelkVersionMajorOp)
LIT_INFER_INDEX_SCALAR(ZelkVersionMinorOp)
LIT_INFER_INDEX_SCALAR(ZelkVersionPatchOp)
#undef LIT_INFER_INDEX_SCALAR
