//===- FrameInterpreter.cpp - The walking interpreter's interface ---------===//

#include "ZADO/interpreter/FrameInterpreter.h"

using namespace V;

// Stores the call depth limit of the walking interpreters and leaves the target, and the context
// if one is given, to the base class. Reads through a pointer go straight to the inherited
// loadThroughReference.
FrameInterpreter::FrameInterpreter(uint32_t maxCallDepth, TargetInfoAttr target)
    : InterpreterBase(target), maxCallDepth(maxCallDepth) {}

FrameInterpreter::FrameInterpreter(uint32_t maxCallDepth, mlir::MLIRContext *context,
                                   TargetInfoAttr target)
    : InterpreterBase(context, target), maxCallDepth(maxCallDepth) {}

FrameInterpreter::~FrameInterpreter() = default;

ErrorOr<mlir::TypedAttr> FrameInterpreter::loadFromPointer(mlir::Attribute reference,
                                                           mlir::Type type) {
  return loadThroughReference(reference, type);
}
