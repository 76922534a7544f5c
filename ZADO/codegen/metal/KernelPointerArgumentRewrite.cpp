//===- KernelPointerArgumentRewrite.cpp - Rebuilding retyped functions ---===//
//
// After the analysis has chosen new types, each listed function is rebuilt
// with its new signature: arguments that became pointers are read once at
// the entry, allocas and the instructions that carry pointers are rebuilt
// with their new types in reverse post-order (so that loop back edges are
// patched when their values are rebuilt), and kernels' buffer parameters get
// the attributes AIR expects.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/KernelSignatureRewriter.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/ADT/PostOrderIterator.h"
#include "llvm/IR/AttributeMask.h"
#include "llvm/IR/Attributes.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {
namespace {

/// Points every use of \p From at \p To, whatever their types; the repair
/// sweep of the driver converts the uses that cannot take the new type.
void pointUsesAt(Value *From, Value *To) {
  // Setting a use unlinks it from the list being walked, hence the early increment.
  // replaceAllUsesWith is no option because it insists on equal types.
  for (Use &U : make_early_inc_range(From->uses()))
    U.set(To);
}

/// Drops the attributes of \p NF's parameters and result that no longer fit
/// their new types (an extension attribute on what became a pointer).
void dropIncompatibleAttributes(Function &NF) {
  for (Argument &A : NF.args())
    A.removeAttrs(AttributeFuncs::typeIncompatible(
        A.getType(), NF.getAttributes().getParamAttrs(A.getArgNo())));
  NF.removeRetAttrs(AttributeFuncs::typeIncompatible(
      NF.getReturnType(), NF.getAttributes().getRetAttrs()));
}

} // namespace

Value *KernelPointerArgumentRewriter::rebuild(
    Instruction *I, Type *N, IRBuilderBase &B,
    DenseMap<Value *, Value *> &Rebuilt) {
  // An operand that was rebuilt earlier is used in its new form, any other as it stands.
  auto Op = [&](unsigned K) {
    Value *V = I->getOperand(K);
    return Rebuilt.lookup(V) ? Rebuilt.lookup(V) : V;
  };
  const DataLayout &DL = I->getDataLayout();
  switch (I->getOpcode()) {
  case Instruction::Load: {
    auto *LI = cast<LoadInst>(I);
    LoadInst *New = B.CreateAlignedLoad(N, Op(0), DL.getABITypeAlign(N),
                                        LI->isVolatile());
    // Atomic ordering and synchronization scope are not part of the builder call and have to be
    // carried over separately.
    New->setAtomic(LI->getOrdering(), LI->getSyncScopeID());
    return New;
  }
  case Instruction::GetElementPtr: {
    auto *GEP = cast<GetElementPtrInst>(I);
    SmallVector<Value *> Indices;
    for (unsigned K = 1; K < GEP->getNumOperands(); ++K)
      Indices.push_back(Op(K));
    // The result type follows from the base pointer, so N is not needed. The element type stays
    // the same and the offsets with it.
    return B.CreateGEP(GEP->getSourceElementType(), Op(0), Indices, "",
                       GEP->getNoWrapFlags());
  }
  case Instruction::BitCast: {
    Value *V = Op(0);
    // A bitcast may not change the address space, so that case needs an addrspacecast. If the
    // operand already has the wanted type, the cast disappears and the operand takes its place.
    if (V->getType()->isPtrOrPtrVectorTy() && N->isPtrOrPtrVectorTy() &&
        V->getType()->getPointerAddressSpace() != N->getPointerAddressSpace())
      return B.CreateAddrSpaceCast(V, N);
    if (V->getType() == N)
      return V;
    return B.CreateBitCast(V, N);
  }
  case Instruction::PHI: {
    auto *Phi = cast<PHINode>(I);
    // Created right at the old phi, since phis must stay together at the top of their block.
    PHINode *New = PHINode::Create(N, Phi->getNumIncomingValues(), "",
                                   Phi->getIterator());
    New->setDebugLoc(Phi->getDebugLoc());
    for (unsigned K = 0; K < Phi->getNumIncomingValues(); ++K) {
      Value *In = Phi->getIncomingValue(K);
      // A phi that feeds itself must refer to the new one, which is not in Rebuilt yet.
      if (In == Phi)
        In = New;
      else if (auto *C = dyn_cast<Constant>(In);
               C && In->getType() != N && In->getType()->isPointerTy() &&
               N->isPointerTy())
        In = ConstantExpr::getAddrSpaceCast(C, N);
      else
        In = Op(K);
      // A value not rebuilt yet (a loop back edge) keeps its old type until
      // it is; the operand is set without the type check of addIncoming.
      New->addIncoming(PoisonValue::get(N), Phi->getIncomingBlock(K));
      New->setOperand(K, In);
    }
    return New;
  }
  case Instruction::Select: {
    // Both arms must have the same type; one that is still in another address space is cast here.
    auto Arm = [&](unsigned K) {
      Value *V = Op(K);
      if (N->isPointerTy() && V->getType()->isPointerTy() &&
          V->getType()->getPointerAddressSpace() != N->getPointerAddressSpace())
        return B.CreateAddrSpaceCast(V, N);
      return V;
    };
    return B.CreateSelect(Op(0), Arm(1), Arm(2));
  }
  case Instruction::ExtractElement:
    return B.CreateExtractElement(Op(0), Op(1));
  case Instruction::InsertElement:
    return B.CreateInsertElement(Op(0), Op(1), Op(2));
  case Instruction::ExtractValue: {
    Value *V = B.CreateExtractValue(Op(0), cast<ExtractValueInst>(I)->getIndices());
    // The member has the type the aggregate gives it, which can differ from the one inferred for
    // this result.
    if (N->isPointerTy() && V->getType()->isPointerTy() && V->getType() != N)
      V = B.CreateAddrSpaceCast(V, N);
    return V;
  }
  case Instruction::InsertValue: {
    auto *IV = cast<InsertValueInst>(I);
    ArrayRef<unsigned> Path = IV->getIndices();
    Value *Agg = Op(0);
    // An undefined or zero aggregate has no members to convert, so it is simply created again with
    // the new type.
    if (isa<UndefValue>(Agg))
      Agg = UndefValue::get(N);
    else if (isa<ConstantAggregateZero>(Agg))
      Agg = Constant::getNullValue(N);
    else if (auto *AggTy = dyn_cast<StructType>(Agg->getType());
             AggTy && AggTy != N && N->isStructTy() &&
             AggTy->getNumElements() == N->getStructNumElements() &&
             Path.size() == 1) {
      // A struct cannot be cast as a whole, so it is copied member by member. Going from {ptr,
      // i64} to {ptr addrspace(1), i64} with path 1, member 0 is extracted, cast and inserted;
      // member 1 is skipped because the insertion below overwrites it.
      Value *Copy = UndefValue::get(N);
      for (unsigned K = 0; K < AggTy->getNumElements(); ++K) {
        if (K == Path[0])
          continue;
        Value *Member = B.CreateExtractValue(Agg, K);
        Type *To = N->getStructElementType(K);
        if (Member->getType()->isPointerTy() && To->isPointerTy() &&
            Member->getType() != To)
          Member = B.CreateAddrSpaceCast(Member, To);
        Copy = B.CreateInsertValue(Copy, Member, K);
      }
      Agg = Copy;
    }
    Value *Inserted = Op(1);
    Type *Member = ExtractValueInst::getIndexedType(N, Path);
    // The inserted pointer must match the member type of the new aggregate exactly.
    if (Member && Member->isPointerTy() && Inserted->getType()->isPointerTy() &&
        Inserted->getType() != Member)
      Inserted = B.CreateAddrSpaceCast(Inserted, Member);
    return B.CreateInsertValue(Agg, Inserted, Path);
  }
  default:
    return nullptr;
  }
}

// Moves the body of F into a new function with the inferred signature and returns that function. F
// keeps its arguments but no blocks, and its callers are not touched here.
Function *KernelPointerArgumentRewriter::rewriteFunction(Function &F) {
  SmallVector<Type *> Params;
  for (Argument &A : F.args()) {
    Type *N = newValueTypes.lookup(&A);
    Params.push_back(N ? N : A.getType());
  }
  Type *Ret = newReturnTypes.lookup(&F);
  auto *FTy = FunctionType::get(Ret ? Ret : F.getReturnType(), Params, false);
  // The suffix is needed because F still holds its name while both functions exist.
  Function *NF = Function::Create(FTy, F.getLinkage(), F.getAddressSpace(),
                                  F.getName() + ".tmp", &module);
  NF->copyAttributesFrom(&F);
  NF->setSubprogram(F.getSubprogram());
  dropIncompatibleAttributes(*NF);
  if (F.isDeclaration())
    return NF;

  const DataLayout &DL = F.getDataLayout();
  // New code goes to the top of the entry block, where it dominates every use of the arguments.
  IRBuilder<> B(&*F.getEntryBlock().getFirstNonPHIIt());
  SmallVector<unsigned> Unchanged;
  SmallVector<std::pair<Instruction *, unsigned>> Placeholders;
  SmallVector<Instruction *> PlaceholderSlots;
  for (Argument &A : F.args()) {
    Type *T = A.getType();
    Type *N = newValueTypes.lookup(&A);
    if (!N || N == T) {
      Unchanged.push_back(A.getArgNo());
      continue;
    }
    auto Load = [&](Type *Ty, Value *Ptr, const Twine &Suffix) {
      return B.CreateAlignedLoad(Ty, Ptr, DL.getABITypeAlign(Ty),
                                 A.getName() + Suffix);
    };
    // The body is retyped while it is still in F, where the arguments of NF cannot be used yet.
    // Until then a load from a dummy alloca stands in for each retyped argument, with the right
    // type.
    Instruction *Placeholder;
    // A value that became a pointer needs two loads: i32 %n turns into %n.dummy.ptr of type ptr
    // addrspace(2), and %n.loaded reads the i32 through it. The users of %n take the loaded value,
    // whose type has not changed.
    if (N->isPointerTy() && (T->isIntegerTy() || T->isFloatingPointTy() ||
                             T->isStructTy() || T->isArrayTy())) {
      AllocaInst *Slot =
          B.CreateAlloca(N, DL.getAllocaAddrSpace(), nullptr,
                         A.getName() + ".dummy.ptr.alloca");
      PlaceholderSlots.push_back(Slot);
      Placeholder = Load(N, Slot, ".dummy.ptr");
      bool Aggregate = T->isStructTy() || T->isArrayTy();
      LoadInst *Value = Load(T, Placeholder, Aggregate ? ".agg.loaded" : ".loaded");
      if (Aggregate) {
        Type *Converted = convertGenericPointers(T, 1);
        // If the aggregate contains generic pointers, its load is recorded with the converted
        // type, and the sweep below rebuilds it and hands the new type on.
        if (Converted != T)
          newValueTypes[Value] = Converted;
      }
      A.replaceAllUsesWith(Value);
    } else {
      AllocaInst *Slot = B.CreateAlloca(N, DL.getAllocaAddrSpace(), nullptr,
                                        A.getName() + ".dummy.alloca");
      PlaceholderSlots.push_back(Slot);
      Placeholder = Load(N, Slot, ".dummy");
      // Here the type itself changes, so the uses are redirected without a type check and their
      // instructions are rebuilt later.
      pointUsesAt(&A, Placeholder);
    }
    Placeholders.push_back({Placeholder, A.getArgNo()});
  }

  SmallVector<AllocaInst *> Slots;
  for (Instruction &I : instructions(F))
    if (auto *AI = dyn_cast<AllocaInst>(&I); AI && newAllocaTypes.count(AI))
      Slots.push_back(AI);
  for (AllocaInst *AI : Slots) {
    // Only the allocated type changes. The alloca still yields a pointer in the same address
    // space, so its uses can be replaced the ordinary way.
    auto *New = new AllocaInst(newAllocaTypes.lookup(AI), AI->getAddressSpace(),
                               AI->getArraySize(), AI->getAlign(), "",
                               AI->getIterator());
    New->takeName(AI);
    New->setDebugLoc(AI->getDebugLoc());
    AI->replaceAllUsesWith(New);
    // The map is keyed by address. A stale entry could match a new instruction allocated in the
    // same place, so it goes before the alloca does.
    newAllocaTypes.erase(AI);
    AI->eraseFromParent();
  }

  DenseMap<Value *, Value *> Rebuilt;
  SmallVector<Instruction *> Dead;
  ReversePostOrderTraversal<Function *> RPOT(&F);
  // Reverse post-order visits operands before their users, apart from loop back edges.
  // Replacements are inserted in front of the instruction being visited, so the walk does not meet
  // them.
  for (BasicBlock *BB : RPOT)
    for (Instruction &I : *BB) {
      Type *N = newValueTypes.lookup(&I);
      if (!N)
        continue;
      B.SetInsertPoint(&I);
      Value *R = rebuild(&I, N, B, Rebuilt);
      if (!R)
        continue;
      Rebuilt[&I] = R;
      // This also patches phis that were built earlier and still hold the old value from a back
      // edge.
      pointUsesAt(&I, R);
      Dead.push_back(&I);
    }
  // Erasing waits until the traversal is over, because its iterator stands on the instruction. By
  // now no use refers to the old instructions, so their order does not matter.
  for (Instruction *I : Dead) {
    newValueTypes.erase(I);
    I->eraseFromParent();
  }

  // The blocks are moved, not cloned, so the instruction pointers collected above stay valid.
  NF->splice(NF->begin(), &F);
  for (Argument &A : F.args())
    NF->getArg(A.getArgNo())->setName(A.getName());
  for (unsigned Index : Unchanged)
    F.getArg(Index)->replaceAllUsesWith(NF->getArg(Index));
  // Both functions' arguments can now be connected. The placeholder loads must go before their
  // slots, since an alloca that still has users cannot be erased.
  for (auto [Placeholder, Index] : Placeholders) {
    Placeholder->replaceAllUsesWith(NF->getArg(Index));
    Placeholder->eraseFromParent();
  }
  for (Instruction *Slot : PlaceholderSlots)
    Slot->eraseFromParent();

  if (isMetalKernel(*NF))
    addKernelBufferAttributes(*NF);
  return NF;
}

void KernelPointerArgumentRewriter::addKernelBufferAttributes(Function &NF) {
  // Parameters from the first thread argument onwards are not buffers. With five parameters and
  // thread arguments at 3 and 4, Buffers is 3 and parameters 0 to 2 are examined.
  unsigned Buffers = NF.arg_size();
  for (StringRef Name : kThreadArgumentNames)
    if (std::optional<unsigned> Index =
            getDecimalFnAttr(NF, ("metal." + Name + "_idx").str()))
      Buffers = std::min(Buffers, *Index);
  for (unsigned I = 0; I < Buffers; ++I) {
    Argument *A = NF.getArg(I);
    if (!A->getType()->isPointerTy())
      continue;
    // Taken before anything is added, so the access check below sees the attributes the parameter
    // came with.
    AttributeSet Own = NF.getAttributes().getParamAttrs(I);
    // These are string attributes, separate from LLVM's enum attributes of the same names. That is
    // why the access check accepts either form.
    NF.addParamAttr(I, Attribute::get(NF.getContext(), "air-buffer-no-alias"));
    NF.addParamAttr(I, Attribute::get(NF.getContext(), "nocapture"));
    NF.addParamAttr(I, Attribute::get(NF.getContext(), "noundef"));
    // A buffer's access is what the argument itself says of it.
    if (Own.hasAttribute(Attribute::ReadOnly) || Own.hasAttribute("readonly"))
      NF.addParamAttr(I, Attribute::get(NF.getContext(), "readonly"));
    else if (Own.hasAttribute(Attribute::WriteOnly) ||
             Own.hasAttribute("writeonly"))
      NF.addParamAttr(I, Attribute::get(NF.getContext(), "writeonly"));
  }
}

// Builds a call of the rebuilt callee with the arguments of C converted to its parameter types.
// The conversions are placed in front of C, while C itself stays.
Value *KernelPointerArgumentRewriter::rewriteCall(CallInst &C,
                                                  Function &NewCallee,
                                                  Function &) {
  IRBuilder<> B(&C);
  B.SetCurrentDebugLocation(C.getDebugLoc());
  FunctionType *FTy = NewCallee.getFunctionType();
  SmallVector<Value *> Args;
  for (unsigned I = 0; I < C.arg_size(); ++I) {
    Value *Arg = C.getArgOperand(I);
    // Arguments beyond the declared parameters have no type to match and pass through unchanged.
    if (I < FTy->getNumParams() && Arg->getType() != FTy->getParamType(I)) {
      Value *Converted = convertValue(B, Arg, FTy->getParamType(I));
      // Without a conversion no valid call can be formed, so compilation stops with the argument's
      // position and the callee's name.
      if (!Converted)
        reportFatalUsageError(Twine("cannot pass argument ") + Twine(I) +
                              " of a call of '" + NewCallee.getName() +
                              "' in Metal address spaces");
      Arg = Converted;
    }
    Args.push_back(Arg);
  }
  // The new call is not in any block yet and has to be inserted by the caller. Its type is the
  // return type of the new callee, which can differ from that of C.
  return CallInst::Create(FTy, &NewCallee, Args);
}

} // namespace V::ZADO
