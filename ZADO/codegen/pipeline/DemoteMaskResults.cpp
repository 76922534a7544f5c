//===- DemoteMaskResults.cpp - Mask call results kept in their block ------===//
//
// Only calls are demoted: an argument, a load or a comparison holding a mask
// crosses blocks without fault, and so does an invoke's result, which its
// normal destination receives.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/DemoteMaskResults.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/CodeGen/TargetSubtargetInfo.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/Pass.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Transforms/Utils/Local.h"

using namespace llvm;

namespace {

/// Whether \p type is a vector of i1 or an aggregate holding one.
bool holdsMaskVector(Type *type) {
  // Decides for vectors at once, as their elements cannot be aggregates: <8 x i1> counts, <8 x i8>
  // does not, and a plain i1 falls through to false.
  if (auto *vector = dyn_cast<VectorType>(type))
    return vector->getElementType()->isIntegerTy(1);
  // Nested members are searched too, so { ptr, [2 x <16 x i1>] } is found through the struct, then
  // the array.
  if (auto *structType = dyn_cast<StructType>(type))
    return any_of(structType->elements(), holdsMaskVector);
  if (auto *arrayType = dyn_cast<ArrayType>(type))
    return holdsMaskVector(arrayType->getElementType());
  return false;
}

// A phi counts even in the call's own block, since it reads the value on the edge from a
// predecessor, as in a loop of one block.
bool isUsedOutsideItsBlock(const Instruction &instruction) {
  return any_of(instruction.users(), [&](const User *user) {
    auto *use = cast<Instruction>(user);
    return isa<PHINode>(use) || use->getParent() != instruction.getParent();
  });
}

class DemoteMaskResultsPass : public FunctionPass {
public:
  static char ID;
  // Keeps a reference, so the target machine must outlive the pass.
  explicit DemoteMaskResultsPass(const TargetMachine &targetMachine)
      : FunctionPass(ID), targetMachine(targetMachine) {}

  StringRef getPassName() const override {
    return "Demote mask call results";
  }
  // Demoting a plain call adds a slot, stores and loads but splits no edge, so the control flow
  // stays as it was.
  void getAnalysisUsage(AnalysisUsage &usage) const override {
    usage.setPreservesCFG();
  }
  bool runOnFunction(Function &function) override {
    return V::ZADO::demoteCrossBlockMaskResults(function, targetMachine);
  }

private:
  const TargetMachine &targetMachine;
};

char DemoteMaskResultsPass::ID = 0;

} // namespace

bool V::ZADO::demoteCrossBlockMaskResults(Function &function,
                                          const TargetMachine &targetMachine) {
  if (!targetMachine.getTargetTriple().isX86() || function.isDeclaration())
    return false;
  // Collected first, because demotion inserts instructions into the blocks being walked.
  SmallVector<CallInst *> calls;
  for (BasicBlock &block : function)
    for (Instruction &instruction : block)
      if (auto *call = dyn_cast<CallInst>(&instruction))
        if (holdsMaskVector(call->getType()) && isUsedOutsideItsBlock(*call))
          calls.push_back(call);
  // The feature is asked of this function's own subtarget, since functions of one module may
  // differ in their target features.
  if (calls.empty() ||
      !targetMachine.getSubtargetImpl(function)->checkFeatures("+avx512f"))
    return false;
  for (CallInst *call : calls)
    DemoteRegToStack(*call);
  return true;
}

FunctionPass *
V::ZADO::createDemoteMaskResultsPass(const TargetMachine &targetMachine) {
  // The pass manager that this is added to takes ownership.
  return new DemoteMaskResultsPass(targetMachine);
}
