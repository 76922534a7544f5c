//===- MetalAIRPass.cpp - Turns a GPU module into Metal's AIR shape ------===//
//
// Reads the Metal and AIR versions from the module's target features, then
// converts the module in a fixed order: the data layout and triple are set
// aside (alignments computed meanwhile are those of the arm64 macOS layout),
// the AIR metadata is written, kernel signatures are rewritten twice (thread
// positions, then Metal address spaces), kernels get Metal's attributes,
// address-space casts from device pointers are folded, kernel descriptors
// are written and the layout and triple are restored. Last, the constructs
// AIR does not know (`freeze`, `fneg`, lifetime markers) are removed.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/AIRConversion.h"
#include "ZADO/codegen/metal/KernelSignatureRewriter.h"
#include "ZADO/codegen/metal/MetalPasses.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/TargetParser/Triple.h"

using namespace llvm;

namespace V::ZADO {
namespace {

// Runs the conversion in place, with control passing from run through readTargetVersions and
// emitAIRMetadata to removeUnknownConstructs. The versions must be read first, because
// emitAIRMetadata strips the target features that hold them. The original layout and the final
// triple travel through the module as two temporary flags, written by setAsideLayoutAndTriple and
// consumed by restoreLayoutAndTriple. Signature rewriting replaces Function objects, so the steps
// after it walk the module afresh instead of keeping function pointers.
constexpr StringLiteral kConversionLayout = "e-m:o-i64:64-i128:128-n32:64-S128";
constexpr StringLiteral kLayoutFlag = "metal.air_data_layout";
constexpr StringLiteral kTripleFlag = "metal.air_target_triple";

void addStringFlagIfAbsent(Module &M, StringRef Key, StringRef Value) {
  // A flag that is already present wins, so a value recorded earlier is not overwritten by the
  // current one.
  if (!M.getModuleFlag(Key))
    M.addModuleFlag(Module::Error, Key, MDString::get(M.getContext(), Value));
}

void setAsideLayoutAndTriple(Module &M, const AIRTargetVersions &V) {
  // The layout has to be recorded before the next statement replaces it.
  addStringFlagIfAbsent(M, kLayoutFlag, M.getDataLayoutStr());
  if (M.getDataLayoutStr() != kConversionLayout)
    M.setDataLayout(kConversionLayout);
  const Triple &T = M.getTargetTriple();
  // The module works under an arm64 triple while the flag holds the AIR one. With osVersion
  // "15.0.0" the flag reads "air64-apple-macosx15.0.0" and the module "arm64-apple-macosx15.0.0";
  // the OS version of the incoming triple is not carried over.
  if (StringRef(T.str()).starts_with("air64-")) {
    addStringFlagIfAbsent(M, kTripleFlag, "air64-apple-macosx" + V.osVersion);
    M.setTargetTriple(Triple("arm64-apple-macosx" + V.osVersion));
  } else if (T.getArch() == Triple::aarch64 &&
             (T.getOS() == Triple::Darwin || T.getOS() == Triple::MacOSX)) {
    // The working triple is already suitable, so just the flag is written, and the restore step
    // turns the module into an air64 one. Any other triple gets no flag here and is left as it is.
    addStringFlagIfAbsent(M, kTripleFlag, "air64-apple-macosx" + V.osVersion);
  }
}

void restoreLayoutAndTriple(Module &M) {
  if (auto *Triple_ = dyn_cast_or_null<MDString>(M.getModuleFlag(kTripleFlag)))
    M.setTargetTriple(Triple(Triple_->getString()));
  if (auto *Layout = dyn_cast_or_null<MDString>(M.getModuleFlag(kLayoutFlag)))
    M.setDataLayout(Layout->getString());
  NamedMDNode *Flags = M.getModuleFlagsMetadata();
  if (!Flags)
    return;
  // Named metadata cannot drop a single operand, so the list is cleared and refilled without the
  // two temporary flags, keeping the order of the rest.
  SmallVector<MDNode *> Kept;
  for (MDNode *Flag : Flags->operands()) {
    // A module flag is a triple of behaviour, key and value, so the key is operand 1. Entries of
    // another form are kept.
    auto *Key = Flag && Flag->getNumOperands() >= 2
                    ? dyn_cast_or_null<MDString>(Flag->getOperand(1))
                    : nullptr;
    if (!Key ||
        (Key->getString() != kLayoutFlag && Key->getString() != kTripleFlag))
      Kept.push_back(Flag);
  }
  if (Kept.size() == Flags->getNumOperands())
    return;
  Flags->clearOperands();
  for (MDNode *Flag : Kept)
    Flags->addOperand(Flag);
}

void normaliseKernel(Function &F) {
  LLVMContext &Ctx = F.getContext();
  AttrBuilder Fn(Ctx);
  for (Attribute::AttrKind Kind :
       {Attribute::MustProgress, Attribute::NoFree, Attribute::NoRecurse,
        Attribute::NoSync, Attribute::NoUnwind, Attribute::WillReturn})
    Fn.addAttribute(Kind);
  for (auto [Key, Value] :
       std::initializer_list<std::pair<StringRef, StringRef>>{
           {"approx-func-fp-math", "true"},
           {"frame-pointer", "all"},
           {"min-legal-vector-width", "0"},
           {"no-builtins", ""},
           {"no-infs-fp-math", "true"},
           {"no-nans-fp-math", "true"},
           {"no-signed-zeros-fp-math", "true"},
           {"no-trapping-math", "true"},
           {"stack-protector-buffer-size", "8"},
           {"unsafe-fp-math", "true"},
           {kMetalKernelAttr, "true"}})
    Fn.addAttribute(Key, Value);
  AttributeList Old = F.getAttributes();
  // Merging the old attributes last lets them override the defaults above: a kernel marked
  // "frame-pointer"="none" keeps "none".
  Fn.merge(AttrBuilder(Ctx, Old.getFnAttrs()));
  SmallVector<AttributeSet> Params;
  for (unsigned I = 0; I < F.arg_size(); ++I)
    Params.push_back(Old.getParamAttrs(I));
  // Parameter attributes carry over by position, while return attributes are dropped by the empty
  // set.
  F.setAttributes(AttributeList::get(Ctx, AttributeSet::get(Ctx, Fn),
                                     AttributeSet(), Params));
  F.setCallingConv(CallingConv::C);
  // Private linkage becomes internal, and forms such as weak or linkonce become external. Local
  // symbols must have default visibility and storage class to be valid IR.
  if (F.hasLocalLinkage()) {
    F.setLinkage(GlobalValue::InternalLinkage);
    F.setVisibility(GlobalValue::DefaultVisibility);
    F.setDLLStorageClass(GlobalValue::DefaultStorageClass);
  } else {
    F.setLinkage(GlobalValue::ExternalLinkage);
  }
  F.setDSOLocal(false);
  F.setUnnamedAddr(GlobalValue::UnnamedAddr::Local);
}

/// Rebuilds a load or store through \p NewPtr, keeping what it was (width,
/// alignment, volatility, atomicity, type-based alias information).
void rebuildAccessThrough(Instruction *Access, Value *NewPtr) {
  IRBuilder<> B(Access);
  Instruction *New;
  if (auto *LI = dyn_cast<LoadInst>(Access)) {
    LoadInst *L = B.CreateAlignedLoad(LI->getType(), NewPtr, LI->getAlign(),
                                      LI->isVolatile());
    L->setAtomic(LI->getOrdering(), LI->getSyncScopeID());
    New = L;
  } else {
    auto *SI = cast<StoreInst>(Access);
    StoreInst *S = B.CreateAlignedStore(SI->getValueOperand(), NewPtr,
                                        SI->getAlign(), SI->isVolatile());
    S->setAtomic(SI->getOrdering(), SI->getSyncScopeID());
    New = S;
  }
  New->setDebugLoc(Access->getDebugLoc());
  // Other metadata kinds on the old access are not copied.
  if (MDNode *TBAA = Access->getMetadata(LLVMContext::MD_tbaa))
    New->setMetadata(LLVMContext::MD_tbaa, TBAA);
  // A store yields no value, so it has neither a name nor users to hand over.
  if (!Access->getType()->isVoidTy()) {
    New->takeName(Access);
    Access->replaceAllUsesWith(New);
  }
  Access->eraseFromParent();
}

/// True when \p U is the address operand of a memory access.
bool isAddressUse(const Use &U) {
  const User *I = U.getUser();
  // In a store, operand 0 is the stored value and operand 1 the address. Storing the pointer
  // itself is therefore no address use and still needs the pointer in its original type.
  return (isa<LoadInst>(I) && U.getOperandNo() == 0) ||
         (isa<StoreInst>(I) && U.getOperandNo() == 1);
}

/// Device pointers cast to generic ones are used as device pointers again:
/// accesses through the cast, and through getelementptrs of it, read and
/// write the device pointer directly. Uses that need a generic pointer keep
/// one.
void foldDeviceToGenericCasts(Function &F) {
  // The casts are gathered first because the loop below erases instructions.
  SmallVector<AddrSpaceCastInst *> Casts;
  for (Instruction &I : instructions(F))
    if (auto *C = dyn_cast<AddrSpaceCastInst>(&I))
      Casts.push_back(C);
  for (AddrSpaceCastInst *C : Casts) {
    Value *S = C->getPointerOperand();
    if (!S->getType()->isPointerTy() || !C->getType()->isPointerTy())
      continue;
    unsigned From = S->getType()->getPointerAddressSpace();
    unsigned To = C->getType()->getPointerAddressSpace();
    if (From == To) {
      C->replaceAllUsesWith(S);
      C->eraseFromParent();
      continue;
    }
    // Just casts from address space 1 to 0 are folded; casts between other spaces stay as they
    // are.
    if (From != 1 || To != 0)
      continue;
    // The set lists a user once even if it uses the cast twice, as in storing the cast through
    // itself. A second visit would touch an access that was already erased.
    SmallSetVector<User *, 8> Users(C->user_begin(), C->user_end());
    for (User *U : Users) {
      auto *GEP = dyn_cast<GetElementPtrInst>(U);
      if (!GEP || GEP->getPointerOperand() != C) {
        // Users that are not accesses through the cast, such as calls or comparisons, keep the
        // generic pointer and so keep the cast alive.
        if (any_of(U->operands(), [&](Use &Op) {
              return Op.get() == C && isAddressUse(Op);
            }))
          rebuildAccessThrough(cast<Instruction>(U), S);
        continue;
      }
      IRBuilder<> B(GEP);
      SmallVector<Value *> Indices(GEP->indices());
      Value *NewGEP = B.CreateGEP(GEP->getSourceElementType(), S, Indices);
      Value *Generic = nullptr;
      SmallVector<Use *> GEPUses;
      // Uses are collected up front because rebuilding an access or redirecting a use changes the
      // use list being walked.
      for (Use &GU : GEP->uses())
        GEPUses.push_back(&GU);
      for (Use *GU : GEPUses) {
        if (isAddressUse(*GU)) {
          rebuildAccessThrough(cast<Instruction>(GU->getUser()), NewGEP);
          continue;
        }
        // One generic cast is made on first need and shared by the remaining uses. It sits
        // directly after the new getelementptr, which stands where the old one did, so it
        // dominates the uses the old one dominated.
        if (!Generic) {
          IRBuilder<> After(cast<Instruction>(NewGEP)->getNextNode());
          Generic = After.CreateAddrSpaceCast(NewGEP, GEP->getType());
        }
        GU->set(Generic);
      }
      // Each use now goes to the new address or to its generic cast, so the old getelementptr has
      // no users.
      GEP->eraseFromParent();
    }
    if (C->use_empty())
      C->eraseFromParent();
  }
}

void rewriteSignatures(Module &M, ModuleAnalysisManager &AM) {
  {
    // The inner scope ends the first rewriter before the second one analyses the module, since its
    // list names functions that the driver may have erased.
    KernelThreadArgumentRewriter Threads(M, AM);
    // The result needs no check: with an empty list the driver returns without changing the
    // module.
    Threads.analyze();
    rewriteKernelFunctions(Threads);
  }
  KernelPointerArgumentRewriter Pointers(M, AM);
  if (!Pointers.analyze()) {
    // A partial analysis must not be applied: stop on a conflict.
    if (const Value *V = Pointers.conflictingValue()) {
      // The location is added for instructions and arguments, giving for example: value 'p' of
      // function 'f' would need two Metal address spaces.
      std::string Where;
      if (auto *I = dyn_cast<Instruction>(V))
        Where = (" in function '" + I->getFunction()->getName() + "'").str();
      else if (auto *A = dyn_cast<Argument>(V))
        Where = (" of function '" + A->getParent()->getName() + "'").str();
      reportFatalUsageError("value '" + V->getName() + "'" + Where +
                            " would need two Metal address spaces");
    }
    // Without a conflict there is nothing to apply, so the module keeps its signatures.
    return;
  }
  rewriteKernelFunctions(Pointers);
}

void emitAIRMetadata(Module &M, ModuleAnalysisManager &AM,
                     const AIRTargetVersions &Versions) {
  setAsideLayoutAndTriple(M, Versions);
  emitModuleMetadata(M, Versions);
  bindThreadgroupGlobals(M);
  rewriteSignatures(M, AM);
  for (Function &F : M) {
    if (isMetalKernel(F))
      normaliseKernel(F);
    // The version was read from these attributes earlier in run, so they can go from kernels and
    // other functions alike.
    F.removeFnAttr("target-cpu");
    F.removeFnAttr("target-features");
  }
  // This must follow the signature rewrite, because the queries are replaced by parameters that it
  // appended.
  replaceThreadPositionIntrinsics(M);
  // Folding comes after the pointer stage so that it also sees the casts which that stage and its
  // repair sweep put in.
  for (Function &F : M)
    foldDeviceToGenericCasts(F);
  emitKernelEntries(M);
  for (Function &F : M)
    if (isMetalKernel(F))
      F.removeFnAttr("air.kernel");
  restoreLayoutAndTriple(M);
}

AIRTargetVersions readTargetVersions(const Module &M) {
  StringRef Features;
  // The first function with the attribute decides for the whole module; later ones are not
  // compared. If none has it, Features stays empty and the defaults of AIRTargetVersions hold.
  for (const Function &F : M)
    if (Attribute A = F.getFnAttribute("target-features"); A.isStringAttribute()) {
      Features = A.getValueAsString();
      break;
    }
  AIRTargetVersions V;
  // The offset skips the 6 characters of "+metal", and below it the 4 of "+air", leaving the text
  // that begins with the version.
  if (size_t At = Features.find("+metal"); At != StringRef::npos)
    V.metalVersion = parseFeatureVersion(Features.substr(At + 6));
  if (size_t At = Features.find("+air"); At != StringRef::npos)
    V.airVersion = parseFeatureVersion(Features.substr(At + 4));
  // AIR 2.8 and 3.0 select "26.0.0", while 2.7 selects "15.0.0".
  bool NewOS = V.airVersion[0] > 2 ||
               (V.airVersion[0] == 2 && V.airVersion[1] >= 8);
  V.osVersion = NewOS ? "26.0.0" : "15.0.0";
  return V;
}

void removeUnknownConstructs(Module &M) {
  SmallVector<Instruction *> Dead;
  SmallVector<Function *> DeadDecls;
  for (Function &F : M) {
    for (Instruction &I : instructions(F)) {
      if (isa<FreezeInst>(&I))
        Dead.push_back(&I);
      else if (auto *II = dyn_cast<IntrinsicInst>(&I);
               II && (II->getIntrinsicID() == Intrinsic::lifetime_start ||
                      II->getIntrinsicID() == Intrinsic::lifetime_end))
        Dead.push_back(&I);
    }
    if (F.isDeclaration() && (F.getIntrinsicID() == Intrinsic::lifetime_start ||
                              F.getIntrinsicID() == Intrinsic::lifetime_end))
      DeadDecls.push_back(&F);
  }
  for (Instruction *I : Dead) {
    // Operand 0 is read at this moment, not when the list was built, so a freeze of a freeze
    // works: erasing the first has already redirected the second to the original value.
    if (isa<FreezeInst>(I))
      I->replaceAllUsesWith(I->getOperand(0));
    I->eraseFromParent();
  }
  // A declaration can be erased only once its last call is gone, so this follows the loop above.
  for (Function *F : DeadDecls)
    if (F->use_empty())
      F->eraseFromParent();

  SmallVector<UnaryOperator *> Negations;
  for (Function &F : M)
    for (Instruction &I : instructions(F))
      if (I.getOpcode() == Instruction::FNeg)
        Negations.push_back(cast<UnaryOperator>(&I));
  for (UnaryOperator *Neg : Negations) {
    IRBuilder<> B(Neg);
    Value *X = Neg->getOperand(0);
    // Subtracting from -0.0 keeps the sign of zero right: for x = +0.0, -0.0 - x is -0.0 as a
    // negation requires, while +0.0 - x would give +0.0.
    Value *Sub = B.CreateFSub(ConstantFP::getNegativeZero(X->getType()), X);
    Neg->replaceAllUsesWith(Sub);
    Neg->eraseFromParent();
  }
}

} // namespace

PreservedAnalyses MetalAIRPass::run(Module &M, ModuleAnalysisManager &AM) {
  AIRTargetVersions Versions = readTargetVersions(M);
  emitAIRMetadata(M, AM, Versions);
  for (Function &F : M)
    for (StringRef Name : kThreadArgumentNames)
      F.removeFnAttr(("metal." + Name).str());
  // The cleanup runs last, so it also covers instructions introduced by the conversion.
  removeUnknownConstructs(M);
  return PreservedAnalyses::all();
}

} // namespace V::ZADO
