//===- POPOps.h - Operations of the pop dialect ------------------*- C++ -*-===//
//
// The 73 primitive operations, declared family by family.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPOPS_H
#define ZADO_DIALECTS_POP_POPOPS_H

#include "ZADO/dialects/pop/POPDialect.h"

namespace V::ZADO::POP {

/// Registers every operation family, in the order of the class names.
void registerPOPOperations(POPDialect *dialect);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPOPS_H
