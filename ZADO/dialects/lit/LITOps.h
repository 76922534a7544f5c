//===- LITOps.h - Operations of the lit dialect ----------------*- C++ -*-===//
//
// Every operation family of the lit dialect. Code that needs only a few
// families includes their own headers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITOPS_H
#define ZADO_DIALECTS_LIT_LITOPS_H

#include "ZADO/dialects/lit/LITCallOps.h"
#include "ZADO/dialects/lit/LITControlOps.h"
#include "ZADO/dialects/lit/LITFuncOps.h"
#include "ZADO/dialects/lit/LITMarkerOps.h"
#include "ZADO/dialects/lit/LITModuleOps.h"
#include "ZADO/dialects/lit/LITRefOps.h"
#include "ZADO/dialects/lit/LITStructOps.h"
#include "ZADO/dialects/lit/LITVarOps.h"
#include "ZADO/dialects/lit/LITVersionOps.h"

namespace V::ZADO::LIT {
void registerCallOps(LITDialect *dialect);
void registerControlOps(LITDialect *dialect);
void registerFuncOps(LITDialect *dialect);
void registerMarkerOps(LITDialect *dialect);
void registerModuleOps(LITDialect *dialect);
void registerRefOps(LITDialect *dialect);
void registerStructOps(LITDialect *dialect);
void registerVarOps(LITDialect *dialect);
void registerVersionOps(LITDialect *dialect);
} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITOPS_H
