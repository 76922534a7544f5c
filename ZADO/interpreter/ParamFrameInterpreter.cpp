//===- ParamFrameInterpreter.cpp - Parameter frames of the walking interpreter ===//

#include "ZADO/interpreter/ParamFrameInterpreter.h"

#include "ZADO/dialects/zado/ZADOOps.h"

using namespace mlir;
using namespace V;

// Frames that pushParamGroup opened only because none existed are not counted, so the run's own
// parameters do not raise the level.
size_t ParamFrameInterpreter::getCallLevel() const {
  return llvm::count_if(paramFrames,
                        [](const ParamFrame &frame) { return frame.openedByCall; });
}

void ParamFrameInterpreter::returnFromFunction(ArrayRef<Attribute> values) {
  // The scopes and the parameter frame the call opened for the callee end
  // with it, and so does whatever the callee left open.
  uint64_t callerDepth = getDepth() - 1;
  // Suppose a call made at depth 1 opened a frame with callDepth 1. Its callee returns at depth 2,
  // so callerDepth is 1 and the frame goes, while one with callDepth 0 stays.
  while (!paramFrames.empty() && paramFrames.back().openedByCall &&
         paramFrames.back().callDepth >= callerDepth) {
    // Scopes go before the frame, because getCallLevel still has to count it; popping first would
    // give a level one too low and end the caller's scopes too.
    leaveScopesFrom(getCallLevel());
    paramFrames.pop_back();
  }
  FrameInterpreterImpl::returnFromFunction(values);
}

void ParamFrameInterpreter::pushParamGroup(ArrayRef<Attribute> values, bool newFrame,
                                           Operation *tag) {
  // Without any frame, one is opened even when newFrame is false; as it is not marked
  // openedByCall, returnFromFunction leaves it alone.
  if (newFrame || paramFrames.empty())
    paramFrames.push_back({{}, newFrame, getDepth()});
  paramFrames.back().groups.push_back({SmallVector<Attribute>(values), tag});
}

void ParamFrameInterpreter::popParamGroups(bool wholeFrame, Operation *tag) {
  if (paramFrames.empty())
    return;
  if (wholeFrame) {
    paramFrames.pop_back();
    return;
  }
  auto &groups = paramFrames.back().groups;
  // With groups tagged A, B, C and tag B, this drops C and B and keeps A. A tag that no group
  // carries empties the frame, but the frame itself stays.
  while (!groups.empty()) {
    Operation *popped = groups.pop_back_val().tag;
    if (!tag || popped == tag)
      return;
  }
}

void ParamFrameInterpreter::appendParams(ArrayRef<Attribute> values, Operation *tag) {
  // An existing group keeps its own tag, and the tag passed here is then ignored.
  if (paramFrames.empty() || paramFrames.back().groups.empty())
    return pushParamGroup(values, /*newFrame=*/false, tag);
  llvm::append_range(paramFrames.back().groups.back().values, values);
}

void ParamFrameInterpreter::bindGeneratorParams(Operation *generator,
                                                ArrayRef<Attribute> values) {
  auto decl = dyn_cast_or_null<ZADO::DeclInterface>(generator);
  if (!decl)
    return;
  // zip stops at the shorter list: three declarations and two values bind the first two.
  for (auto [paramDecl, value] : llvm::zip(decl.getParamDecls(), values))
    bindParam(paramDecl, value);
}
