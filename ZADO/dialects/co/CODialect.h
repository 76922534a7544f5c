//===- CODialect.h - The co dialect and its handle type ---------*- C++ -*-===//
//
// The dialect object and `!co.routine`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_CODIALECT_H
#define ZADO_DIALECTS_CO_CODIALECT_H

#include "ZADO/interfaces/DataLayoutInterface.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/Types.h"

namespace V::ZADO {
class ZADODialect;
} // namespace V::ZADO
namespace V::HLCF {
class HLCFDialect;
} // namespace V::HLCF

#include "ZADO/dialects/co/CODialect.h.inc"

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/co/COTypes.h.inc"

#endif // ZADO_DIALECTS_CO_CODIALECT_H
