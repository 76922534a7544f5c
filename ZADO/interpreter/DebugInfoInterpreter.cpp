//===- DebugInfoInterpreter.cpp - The interpreters step over debug info ---===//
//
// Debug-info operations describe the program and compute nothing, so both
// interpreters run them as no-ops.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"
#include "ZADO/interpreter/InterpreterExtensions.h"

#include "mlir/IR/DialectRegistry.h"

using namespace mlir;
using namespace V;
using namespace V::DebugInfo;

namespace {
// Gives three debug-info operations an interpretation that does nothing: one shared handler
// reports success without reading operands or setting results. A model template hands out that
// handler for both interpreters, and a dialect extension attaches the model to each operation once
// a context holds the debug-info dialect.
InterpretResult stepOver(Operation *, ArrayRef<Attribute>, const void *,
                         InterpreterBase &) {
  return InterpretResult::success();
}

template <typename OpT>
struct DebugInfoInterpreterModel
    : BytecodeInterpreterOpInterface::ExternalModel<DebugInfoInterpreterModel<OpT>, OpT> {
  InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    InterpreterOpHandlers handlers;
    handlers.execute = stepOver;
    // The walking interpreter folds an operation that has no handler here, so leaving this unset
    // would send debug info to the folder instead of stepping over it.
    handlers.executeInFrame = stepOver;
    return handlers;
  }
};

class DebugInfoInterpreterExtension
    : public DialectExtension<DebugInfoInterpreterExtension, DebugInfoDialect> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(DebugInfoInterpreterExtension)

  void apply(MLIRContext *context, DebugInfoDialect *) const final {
    ValueOp::attachInterface<DebugInfoInterpreterModel<ValueOp>>(*context);
    KillOp::attachInterface<DebugInfoInterpreterModel<KillOp>>(*context);
    LineTableLocOp::attachInterface<DebugInfoInterpreterModel<LineTableLocOp>>(*context);
  }
};
} // namespace

void V::addDebugInfoInterpreterExtension(DialectRegistry &registry) {
  registry.addExtensions<DebugInfoInterpreterExtension>();
}
