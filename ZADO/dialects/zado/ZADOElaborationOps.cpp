//===- ZADOElaborationOps.cpp - Operations elaboration resolves -----------===//
//
// zado.deferred, zado.codegen.reachable, zado.compile_offload and
// zado.is_run_in_comptime_interpreter: their custom forms, the result type
// of the interpreter test, and the removal of a reachability assertion that
// holds.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOElaborationOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOElaborationOps.cpp.inc"

void V::ZADO::registerElaborationOps(ZADODialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOElaborationOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// zado.deferred
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// zado.codegen.reachable
//===----------------------------------------------------------------------===//

/// A condition known to hold makes the assertion true: it goes.
LogicalResult CodeGenReachableOp::canonicalize(CodeGenReachableOp op,
                                               PatternRewriter &rewriter) {
  auto cond = dyn_cast<IntegerAttr>(op.getCond());
  if (!cond || cond.getValue().isZero())
    return failure();
  rewriter.eraseOp(op);
  return success();
}

//===----------------------------------------------------------------------===//
// zado.compile_offload
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// zado.is_run_in_comptime_interpreter
//===----------------------------------------------------------------------===//

LogicalResult IsRunInComptimeInterpreterOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.push_back(SIMDType::getScalarBool(context));
  return success();
}
