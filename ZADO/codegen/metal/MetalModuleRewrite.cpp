//===- MetalModuleRewrite.cpp - Module-level preparation for AIR ---------===//
//
// Three rewrites that Metal needs before the AIR conversion: string
// constants that functions use are copied to each function's stack (AIR
// code reads constant data only through its own buffers), calls of the
// logging hook become Metal's `air.os_log`, and internal helpers are
// forced inline, since kernels are what the Metal toolchain links.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {
namespace {

constexpr StringLiteral kLogHookName = "__zelk_metal_os_log_64";
constexpr unsigned kLogMessageBytes = 64;

bool isStaticStringGlobal(const Value *V) {
  auto *GV = dyn_cast<GlobalVariable>(V);
  return GV && GV->getName().starts_with("static_string_") &&
         GV->hasInitializer() && isa<ConstantDataArray>(GV->getInitializer());
}

/// Places \p B at the first insertion point of \p F's entry block, with the
/// debug location of the instruction found there.
void setAtEntry(IRBuilderBase &B, Function &F) {
  BasicBlock &Entry = F.getEntryBlock();
  auto It = Entry.getFirstInsertionPt();
  B.SetInsertPoint(&Entry, It);
  B.SetCurrentDebugLocation(It != Entry.end() ? It->getDebugLoc() : DebugLoc());
}

bool copyStaticStringsToStack(Module &M) {
  bool Changed = false;
  const DataLayout &DL = M.getDataLayout();
  for (Function &F : M) {
    if (F.isDeclaration())
      continue;
    SmallVector<Use *> Uses;
    for (Instruction &I : instructions(F))
      for (Use &U : I.operands())
        if (isStaticStringGlobal(U.get()))
          Uses.push_back(&U);
    if (Uses.empty())
      continue;
    IRBuilder<> B(M.getContext());
    setAtEntry(B, F);
    MapVector<GlobalVariable *, AllocaInst *> Copies;
    for (Use *U : Uses) {
      auto *GV = cast<GlobalVariable>(U->get());
      AllocaInst *&Copy = Copies[GV];
      if (!Copy) {
        Constant *Init = GV->getInitializer();
        Copy = B.CreateAlloca(Init->getType(), DL.getAllocaAddrSpace());
        Copy->setAlignment(Align(16));
        B.CreateAlignedStore(Init, Copy, DL.getABITypeAlign(Init->getType()));
      }
      U->set(Copy);
    }
    Changed = true;
  }
  return Changed;
}

/// Returns the log global \p Name, creating it with \p Text when the module
/// has no global variable of that name.
GlobalVariable *getOrCreateLogGlobal(Module &M, StringRef Name, StringRef Text) {
  if (GlobalVariable *GV = M.getGlobalVariable(Name, /*AllowInternal=*/true))
    return GV;
  Constant *Init = ConstantDataArray::getString(M.getContext(), Text);
  return new GlobalVariable(M, Init->getType(), /*isConstant=*/true,
                            GlobalValue::PrivateLinkage, Init, Name,
                            /*InsertBefore=*/nullptr,
                            GlobalValue::NotThreadLocal, /*AddressSpace=*/2,
                            /*isExternallyInitialized=*/false);
}

bool lowerLogHook(Module &M) {
  Function *Hook = M.getFunction(kLogHookName);
  if (!Hook)
    return false;
  SmallVector<CallInst *> Calls;
  for (Function &F : M)
    for (Instruction &I : instructions(F)) {
      auto *CI = dyn_cast<CallInst>(&I);
      // The hook reads its message through its first argument; a call that
      // passes no pointer there is not a logging call and stays.
      if (CI && CI->getCalledOperand() == Hook &&
          CI->getFunctionType() == Hook->getFunctionType() &&
          CI->arg_size() >= 1 && CI->getArgOperand(0)->getType()->isPointerTy())
        Calls.push_back(CI);
    }
  if (Calls.empty())
    return false;

  LLVMContext &Ctx = M.getContext();
  std::string Format;
  for (unsigned I = 0; I < kLogMessageBytes; ++I)
    Format += "%c";
  GlobalVariable *FormatGV = getOrCreateLogGlobal(M, ".zelk.log.fmt", Format);
  GlobalVariable *SubsystemGV =
      getOrCreateLogGlobal(M, ".zelk.log.subsystem", "zelk");
  GlobalVariable *CategoryGV =
      getOrCreateLogGlobal(M, ".zelk.log.category", "print");
  Type *I8 = Type::getInt8Ty(Ctx), *I32 = Type::getInt32Ty(Ctx),
       *I64 = Type::getInt64Ty(Ctx);
  PointerType *ConstPtr = PointerType::get(Ctx, 2);
  FunctionCallee OsLog = M.getOrInsertFunction(
      "air.os_log",
      FunctionType::get(Type::getVoidTy(Ctx),
                        {ConstPtr, ConstPtr, I32, ConstPtr,
                         PointerType::get(Ctx, 0), I64},
                        false));
  if (auto *OsLogFn = dyn_cast<Function>(OsLog.getCallee()))
    OsLogFn->setAttributes(AttributeList());

  const DataLayout &DL = M.getDataLayout();
  ArrayType *BufferTy = ArrayType::get(I32, kLogMessageBytes);
  for (CallInst *CI : Calls) {
    IRBuilder<> B(Ctx);
    setAtEntry(B, *CI->getFunction());
    AllocaInst *Buffer =
        B.CreateAlloca(BufferTy, DL.getAllocaAddrSpace(), nullptr, "zelk.log.va");
    Buffer->setAlignment(Align(4));

    B.SetInsertPoint(CI);
    Value *Message = CI->getArgOperand(0);
    for (unsigned I = 0; I < kLogMessageBytes; ++I) {
      Value *Src = B.CreateInBoundsGEP(I8, Message, B.getInt64(I));
      Value *Byte = B.CreateAlignedLoad(I8, Src, DL.getABITypeAlign(I8));
      Value *Wide = B.CreateZExt(Byte, I32);
      Value *Dst =
          B.CreateInBoundsGEP(BufferTy, Buffer, {B.getInt32(0), B.getInt32(I)});
      B.CreateAlignedStore(Wide, Dst, DL.getABITypeAlign(I32));
    }
    // A global of the name that the module already had may live in another
    // address space; air.os_log reads its strings from constant space.
    auto FirstChar = [&](GlobalVariable *GV) {
      Value *P = B.CreateInBoundsGEP(GV->getValueType(), GV,
                                     {B.getInt64(0), B.getInt64(0)});
      return B.CreateAddrSpaceCast(P, ConstPtr);
    };
    Value *Fmt = FirstChar(FormatGV);
    Value *Subsystem = FirstChar(SubsystemGV);
    Value *Category = FirstChar(CategoryGV);
    B.CreateCall(OsLog, {Subsystem, Category, B.getInt32(1), Fmt, Buffer,
                         B.getInt64(kLogMessageBytes * 4)});
    // The hook returns nothing by contract; should a call's result still be
    // used, its users see poison rather than a dangling value.
    if (!CI->use_empty())
      CI->replaceAllUsesWith(PoisonValue::get(CI->getType()));
    CI->eraseFromParent();
  }
  if (Hook->use_empty())
    Hook->eraseFromParent();
  return true;
}

bool forceInlineInternalFunctions(Module &M) {
  bool Changed = false;
  for (Function &F : M) {
    if (!F.hasInternalLinkage() || F.hasFnAttribute(kMetalKernelAttr))
      continue;
    F.removeFnAttr(Attribute::NoInline);
    F.addFnAttr(Attribute::AlwaysInline);
    Changed = true;
  }
  return Changed;
}

} // namespace

PreservedAnalyses MetalModuleRewritePass::run(Module &M,
                                              ModuleAnalysisManager &) {
  if (!isAIR64Module(M))
    return PreservedAnalyses::all();
  bool Changed = copyStaticStringsToStack(M);
  Changed |= lowerLogHook(M);
  Changed |= forceInlineInternalFunctions(M);
  return Changed ? PreservedAnalyses::none() : PreservedAnalyses::all();
}

} // namespace V::ZADO
