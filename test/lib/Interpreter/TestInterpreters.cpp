//===- TestInterpreters.cpp - Interpreters with a test owner --------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V;

Region *V::test::lookupTestFunction(Operation *module, SymbolRefAttr callee) {
  auto function =
      dyn_cast_or_null<func::FuncOp>(SymbolTable::lookupSymbolIn(module, callee));
  return function ? &function.getBody() : nullptr;
}

V::test::TestComptimeInterpreter::TestComptimeInterpreter(Operation *module,
                                                          TargetInfoAttr target)
    : ComptimeInterpreter(module->getContext(), target,
                          static_cast<ComptimeInterpreterOwner &>(*this)),
      module(module) {}

InterpreterErrorOr<const ComptimeProgram *>
V::test::TestComptimeInterpreter::getProgram(Region &body) {
  std::unique_ptr<ComptimeProgram> &program = programs[&body];
  if (!program) {
    auto compiled = compileComptimeProgram(body, getTarget());
    if (compiled.failed()) {
      programs.erase(&body);
      return compiled.takeError();
    }
    program = std::move(*compiled);
  }
  return program.get();
}

V::test::TestFrameInterpreter::TestFrameInterpreter(Operation *module,
                                                    uint32_t maxCallDepth,
                                                    TargetInfoAttr target)
    : FrameInterpreterImpl(maxCallDepth, module->getContext(), target), module(module) {}
