//===- ZADOOps.h - Operations of the zado dialect --------------*- C++ -*-===//
//
// Every operation family of the zado dialect. Code that needs only a few
// families includes their own headers, which pull in fewer interfaces.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOOPS_H
#define ZADO_DIALECTS_ZADO_ZADOOPS_H

#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOElaborationOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOParamRegionOps.h"

#endif // ZADO_DIALECTS_ZADO_ZADOOPS_H
