//===- ThreadPositionArguments.cpp - Thread positions as kernel parameters ===//
//
// Metal hands a kernel its position in the grid as parameters, while GPU code
// asks for it by calling "air.<name>" functions. Every kernel, and every
// function that asks directly or through its calls, gets the five
// thread-position parameters; callers pass their own down, and the queries
// become reads of the parameters.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/KernelSignatureRewriter.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {
namespace {

constexpr StringLiteral kThreadArgsAddedAttr = "metal.thread_args_added";

/// The callee of \p I when it is a direct call: a call of a function whose
/// own type is the call's type.
Function *directCallee(Instruction &I) {
  auto *C = dyn_cast<CallInst>(&I);
  if (!C)
    return nullptr;
  auto *F = dyn_cast<Function>(C->getCalledOperand());
  return F && F->getFunctionType() == C->getFunctionType() ? F : nullptr;
}

} // namespace

bool isThreadPositionIntrinsic(const Function &F) {
  StringRef Name = F.getName();
  for (StringRef Arg : kThreadArgumentNames) {
    std::string Base = ("air." + Arg).str();
    if (!Name.starts_with(Base))
      continue;
    if (Name == Base || Name.ends_with(".x") || Name.ends_with(".y") ||
        Name.ends_with(".z"))
      return true;
  }
  return false;
}

bool KernelThreadArgumentRewriter::analyze() {
  // A caller passes its own thread-position parameters to a listed callee,
  // so the list is closed over callers: walk until nothing new is listed.
  bool Grew = true;
  while (Grew) {
    Grew = false;
    for (Function &F : module) {
      if (F.isDeclaration() || isListed(&F))
        continue;
      bool Needs = isMetalKernel(F);
      for (Instruction &I : instructions(F)) {
        if (Needs)
          break;
        if (Function *Callee = directCallee(I))
          Needs = isThreadPositionIntrinsic(*Callee) || isListed(Callee);
      }
      if (Needs) {
        listFunction(&F);
        Grew = true;
      }
    }
  }
  return !listedFunctions().empty();
}

Function *KernelThreadArgumentRewriter::rewriteFunction(Function &F) {
  LLVMContext &Ctx = F.getContext();
  auto Table = getThreadArgumentTable(Ctx);
  SmallVector<Type *> Params(F.getFunctionType()->params());
  for (const ThreadArgument &A : Table)
    Params.push_back(A.type);
  auto *FTy = FunctionType::get(F.getReturnType(), Params, false);
  Function *NF = Function::Create(FTy, F.getLinkage(), F.getAddressSpace(),
                                  F.getName() + ".tmp", &module);
  NF->copyAttributesFrom(&F);
  NF->setSubprogram(F.getSubprogram());
  NF->setCallingConv(CallingConv::C);
  NF->setLinkage(GlobalValue::ExternalLinkage);
  NF->setDSOLocal(false);
  NF->setUnnamedAddr(GlobalValue::UnnamedAddr::Local);
  NF->addFnAttr(kThreadArgsAddedAttr, "true");
  unsigned N = F.arg_size();
  for (unsigned I = 0; I < Table.size(); ++I) {
    NF->addFnAttr(("metal." + Table[I].name + "_idx").str(), utostr(N + I));
    NF->getArg(N + I)->setName(Table[I].name);
  }
  NF->addFnAttr("memory", "argmem: readwrite");
  NF->splice(NF->begin(), &F);
  // The names go along: the kernel descriptors name buffers after them.
  for (Argument &A : F.args()) {
    NF->getArg(A.getArgNo())->takeName(&A);
    A.replaceAllUsesWith(NF->getArg(A.getArgNo()));
  }
  return NF;
}

Value *KernelThreadArgumentRewriter::rewriteCall(CallInst &C,
                                                 Function &NewCallee,
                                                 Function &NewCaller) {
  // Only callers that carry the parameters can pass them on; a call whose
  // type does not match the callee's is no direct call and is left alone.
  if (!NewCaller.hasFnAttribute(kThreadArgsAddedAttr) ||
      NewCaller.arg_size() < 5 ||
      C.arg_size() + 5 != NewCallee.arg_size())
    return &C;
  SmallVector<Value *> Args(C.args());
  for (unsigned I = NewCaller.arg_size() - 5; I < NewCaller.arg_size(); ++I)
    Args.push_back(NewCaller.getArg(I));
  return CallInst::Create(NewCallee.getFunctionType(), &NewCallee, Args);
}

void replaceThreadPositionIntrinsics(Module &M) {
  auto Table = getThreadArgumentTable(M.getContext());
  for (Function &F : M) {
    if (!F.hasFnAttribute(kThreadArgsAddedAttr) || F.arg_size() < 5)
      continue;
    SmallVector<CallInst *> Queries;
    for (Instruction &I : instructions(F))
      if (Function *Callee = directCallee(I))
        if (isThreadPositionIntrinsic(*Callee))
          Queries.push_back(cast<CallInst>(&I));
    for (CallInst *C : Queries) {
      StringRef Name = C->getCalledFunction()->getName();
      IRBuilder<> B(C);
      Value *R = nullptr;
      for (unsigned I = 0; I < Table.size(); ++I) {
        if (!Name.starts_with(("air." + Table[I].name).str()))
          continue;
        Argument *P = F.getArg(F.arg_size() - 5 + I);
        if (!Table[I].type->isVectorTy()) {
          R = P;
          continue;
        }
        unsigned K = Name.ends_with(".y") ? 1 : Name.ends_with(".z") ? 2 : 0;
        R = B.CreateExtractElement(P, B.getInt64(K));
      }
      if (R->getType() != C->getType()) {
        if (!C->getType()->isIntegerTy())
          reportFatalUsageError(Twine("thread-position query '") + Name +
                                "' in function '" + F.getName() +
                                "' must return an integer");
        R = B.CreateZExtOrTrunc(R, C->getType());
      }
      C->replaceAllUsesWith(R);
      C->eraseFromParent();
    }
  }
}

} // namespace V::ZADO
