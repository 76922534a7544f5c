//===- DebugInfoInterpreter.cpp - Interpreter models of debuginfo ---------===//
//
// Debug-info operations describe the program and compute nothing, so the
// compile-time interpreter steps over them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoInterpreter.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/IR/DialectRegistry.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace {
template <typename OpT>
struct DebugInfoInterpreterModel
    : public V::BytecodeInterpreterOpInterface::ExternalModel<
          DebugInfoInterpreterModel<OpT>, OpT> {
  void execute(Operation *, V::InterpretResult &result) const {
    result = V::InterpretResult::success();
  }
  void executeInFrame(Operation *, V::InterpretResult &result) const {
    result = V::InterpretResult::success();
  }
};
} // namespace

void V::DebugInfo::registerInterpreterExtension(DialectRegistry &registry) {
  registry.addExtension(+[](MLIRContext *context, DebugInfoDialect *) {
    ValueOp::attachInterface<DebugInfoInterpreterModel<ValueOp>>(*context);
    KillOp::attachInterface<DebugInfoInterpreterModel<KillOp>>(*context);
    LineTableLocOp::attachInterface<DebugInfoInterpreterModel<LineTableLocOp>>(
        *context);
  });
}
