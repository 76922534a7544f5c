//===- DebugInfoInterpreter.cpp - Interpreter models of debuginfo ---------===//
//
// Debug-info operations describe the program and compute nothing, so the
// compile-time interpreters step over them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoInterpreter.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/IR/DialectRegistry.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace {
// Gives the compile-time interpreters handlers for debug-info operations that ignore their inputs
// and report success. The registered extension attaches one model per operation, and each model
// hands out the same stepOver function for both handlers.
V::InterpretResult stepOver(Operation *, ArrayRef<Attribute>, const void *,
                            V::InterpreterBase &) {
  return V::InterpretResult::success();
}

template <typename OpT>
struct DebugInfoInterpreterModel
    : public V::BytecodeInterpreterOpInterface::ExternalModel<
          DebugInfoInterpreterModel<OpT>, OpT> {
  V::InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    V::InterpreterOpHandlers handlers;
    handlers.execute = stepOver;
    handlers.executeInFrame = stepOver;
    return handlers;
  }
};
} // namespace

void V::DebugInfo::registerInterpreterExtension(DialectRegistry &registry) {
  // The unary plus turns the lambda into a function pointer, whose parameters tell the registry
  // which dialect to wait for. The operations are registered by the time it runs, as
  // attachInterface requires.
  registry.addExtension(+[](MLIRContext *context, DebugInfoDialect *) {
    ValueOp::attachInterface<DebugInfoInterpreterModel<ValueOp>>(*context);
    KillOp::attachInterface<DebugInfoInterpreterModel<KillOp>>(*context);
    LineTableLocOp::attachInterface<DebugInfoInterpreterModel<LineTableLocOp>>(
        *context);
  });
}
