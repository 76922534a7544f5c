//===- FunctionLikeInterface.h - Function bodies of every dialect -*- C++ -*-===//
//
// FunctionLike: the operations whose body is a function. Its trait runs the
// structured control-flow check over the body.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_H
#define ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_H

#include "ZADO/interfaces/ControlFlowInterfaces.h"

#include "mlir/IR/TypeRange.h"

#include "ZADO/interfaces/FunctionLikeInterface.h.inc"

#endif // ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_H
