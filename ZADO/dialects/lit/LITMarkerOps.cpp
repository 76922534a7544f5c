//===- LITMarkerOps.cpp - Ownership and loop-exit markers -----------------===//

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITMarkerOps.cpp.inc"

void V::ZADO::LIT::registerMarkerOps(LITDialect *dialect) {
  // The generated file is included a second time, now expanding to the list of operation classes
  // as template arguments.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITMarkerOps.cpp.inc"
      >();
}

LogicalResult UnboundRegionOp::verify() {
  // Verification fails unconditionally, so the operation may exist only until parsing ends.
  return emitOpError("is never valid. Was it not erased by the parser?");
}
