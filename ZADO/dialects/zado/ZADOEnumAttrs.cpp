//===- ZADOEnumAttrs.cpp - Enumerations held in builtin integers ----------===//

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"

using namespace mlir;
using namespace V::ZADO;

bool InlineLevelAttr::classof(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  if (!integer || !integer.getType().isSignlessInteger(32))
    return false;
  return integer.getValue().ule(4);
}

InlineLevelAttr InlineLevelAttr::get(MLIRContext *context, InlineLevel level) {
  return cast<InlineLevelAttr>(IntegerAttr::get(
      IntegerType::get(context, 32), static_cast<int64_t>(level)));
}

InlineLevel InlineLevelAttr::getValue() const {
  return static_cast<InlineLevel>(IntegerAttr::getValue().getZExtValue() &
                                  0xFFFFFFFF);
}

bool EmissionKindAttr::classof(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  if (!integer || !isa<IndexType>(integer.getType()))
    return false;
  int64_t value = integer.getValue().getSExtValue();
  return value >= 0 && value <= 5;
}

EmissionKindAttr EmissionKindAttr::get(MLIRContext *context, EmissionKind kind) {
  return cast<EmissionKindAttr>(
      IntegerAttr::get(IndexType::get(context), static_cast<int64_t>(kind)));
}

int64_t EmissionKindAttr::getValue() const {
  return IntegerAttr::getValue().getSExtValue();
}
