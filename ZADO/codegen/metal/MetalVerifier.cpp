//===- MetalVerifier.cpp - Rejects types that Apple GPUs cannot hold -----===//
//
// Apple GPUs have no floating-point type wider than 32 bits. The verifier
// looks at the type of every value a function defines or uses and reports
// the first offending component per function, so that the user sees every
// failing function before the compilation stops.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

namespace V::ZADO {

/// The innermost component of \p T that Metal cannot hold, or null.
Type *findMetalUnsupportedType(Type *T) {
  if (T->isFloatingPointTy())
    return T->getPrimitiveSizeInBits().getFixedValue() > 32 ? T : nullptr;
  if (auto *A = dyn_cast<ArrayType>(T))
    return findMetalUnsupportedType(A->getElementType());
  if (auto *Vec = dyn_cast<VectorType>(T))
    return findMetalUnsupportedType(Vec->getElementType());
  if (auto *S = dyn_cast<StructType>(T)) {
    for (Type *Member : S->elements())
      if (Type *Bad = findMetalUnsupportedType(Member))
        return Bad;
  }
  return nullptr;
}

namespace {

/// Writes the one detail line of \p F's first finding; false when none.
bool reportFirstFinding(Function &F, raw_ostream &OS) {
  if (Type *Bad = findMetalUnsupportedType(F.getReturnType())) {
    OS << "function's return type '" << *Bad << "' is not supported\n";
    return true;
  }
  for (Argument &A : F.args())
    if (Type *Bad = findMetalUnsupportedType(A.getType())) {
      OS << "argument '" << A.getName() << "' has unsupported type '" << *Bad
         << "'\n";
      return true;
    }
  for (BasicBlock &BB : F)
    for (Instruction &I : BB) {
      if (Type *Bad = findMetalUnsupportedType(I.getType())) {
        OS << "instruction '" << I << "' returns unsupported type '" << *Bad
           << "'\n";
        return true;
      }
      for (Value *Op : I.operands())
        if (Type *Bad = findMetalUnsupportedType(Op->getType())) {
          OS << "instruction '" << I << "' uses unsupported type '" << *Bad
             << "'\n";
          return true;
        }
    }
  return false;
}

} // namespace

PreservedAnalyses MetalVerifierPass::run(Module &M, ModuleAnalysisManager &) {
  bool Failed = false;
  for (Function &F : M) {
    if (!reportFirstFinding(F, errs()))
      continue;
    errs() << "Function '" << F.getName()
           << "' has Metal-unsupported instructions\n";
    Failed = true;
  }
  if (Failed)
    reportFatalUsageError("Failed to verify LLVM IR for Metal");
  return PreservedAnalyses::all();
}

} // namespace V::ZADO
