//===- FrameInterpreter.cpp - The walking interpreter's interface ---------===//

#include "ZADO/interpreter/memory/FrameInterpreter.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace V;

// The context comes from the target here, so a caller that may have no target uses the constructor
// below, which takes the context separately.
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

ErrorOr<ResolvedCallee> FrameInterpreter::resolveCallee(mlir::SymbolRefAttr callee) {
  mlir::Region *body = lookupFunction(callee);
  if (!body) {
    // The reference is printed in full, so a nested symbol appears with its whole path in the
    // message.
    std::string message = "cannot find callee ";
    llvm::raw_string_ostream os(message);
    callee.print(os);
    return ErrorOrSuccess(message);
  }
  // The null generator marks a plain function; bindGeneratorParams does nothing when it is handed
  // one.
  return ResolvedCallee{body, nullptr};
}
