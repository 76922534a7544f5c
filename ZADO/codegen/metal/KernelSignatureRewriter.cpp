//===- KernelSignatureRewriter.cpp - Driver and type operations ----------===//
//
// The driver replaces listed functions and their calls. Function bodies are
// retyped by moving uses onto values of new types; where a use cannot take
// the new type (a call of an unlisted declaration, a comparison with an
// unchanged pointer, a phi whose incoming value kept its type), the repair
// sweep at the end converts the operand back, so the module is well-typed
// when the stage ends.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/KernelSignatureRewriter.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {

// Turns the plan held by a rewriter into a changed module. The type helpers compute new types by
// recursion and answer null when no type fits, and convertValue bridges a value between an old and
// a new type. rewriteKernelFunctions calls the rewriter's hooks in a fixed order: build the
// replacements, rebuild the calls, delete the replaced functions, then sweep the module with
// repairOperandTypes. Between the first step and the sweep, operands and the types their
// instructions expect may disagree, so nothing that needs valid IR should run in between.
KernelSignatureRewriter::~KernelSignatureRewriter() = default;

//===----------------------------------------------------------------------===//
// Type operations
//===----------------------------------------------------------------------===//

Type *convertGenericPointers(Type *T, unsigned AddrSpace) {
  // Pointers already in a named space are kept. With AddrSpace 1, { ptr, [4 x ptr addrspace(3)] }
  // becomes { ptr addrspace(1), [4 x ptr addrspace(3)] }.
  if (auto *P = dyn_cast<PointerType>(T))
    return P->getAddressSpace() == 0 ? PointerType::get(T->getContext(),
                                                        AddrSpace)
                                     : T;
  if (auto *Vec = dyn_cast<VectorType>(T))
    return VectorType::get(
        convertGenericPointers(Vec->getElementType(), AddrSpace),
        Vec->getElementCount());
  if (auto *A = dyn_cast<ArrayType>(T))
    return ArrayType::get(convertGenericPointers(A->getElementType(), AddrSpace),
                          A->getNumElements());
  if (auto *S = dyn_cast<StructType>(T)) {
    SmallVector<Type *> Members;
    for (Type *M : S->elements())
      Members.push_back(convertGenericPointers(M, AddrSpace));
    // The structure is rebuilt even when no member changed, so a named structure comes back as a
    // different Type pointer. Use hasGenericPointer, not a comparison with the input, to learn
    // whether there was anything to move.
    return StructType::get(T->getContext(), Members);
  }
  return T;
}

bool hasGenericPointer(Type *T) {
  if (auto *P = dyn_cast<PointerType>(T))
    return P->getAddressSpace() == 0;
  // Scalars have no subtypes, so the recursion ends there with false.
  return any_of(T->subtypes(), hasGenericPointer);
}

Type *mergeTypes(Type *A, Type *B) {
  if (!A || !B)
    return nullptr;
  if (A == B)
    return A;
  // Address space 0 means "not decided yet" and gives way to the other side: ptr with ptr
  // addrspace(1) gives addrspace(1), while addrspace(1) with addrspace(3) is a conflict and gives
  // null.
  if (A->isPointerTy() && B->isPointerTy()) {
    if (A->getPointerAddressSpace() == 0)
      return B;
    if (B->getPointerAddressSpace() == 0)
      return A;
    return nullptr;
  }
  if (auto *AA = dyn_cast<ArrayType>(A)) {
    auto *BA = dyn_cast<ArrayType>(B);
    if (!BA || AA->getNumElements() != BA->getNumElements())
      return nullptr;
    Type *Elt = mergeTypes(AA->getElementType(), BA->getElementType());
    if (!Elt)
      return nullptr;
    // Returning A itself when the merge adds nothing lets a caller detect "no change" by comparing
    // pointers.
    return Elt == AA->getElementType() ? A
                                       : ArrayType::get(Elt, AA->getNumElements());
  }
  if (auto *AS = dyn_cast<StructType>(A)) {
    auto *BS = dyn_cast<StructType>(B);
    if (!BS || AS->getNumElements() != BS->getNumElements())
      return nullptr;
    SmallVector<Type *> Members;
    bool Changed = false;
    for (unsigned I = 0, E = AS->getNumElements(); I < E; ++I) {
      Type *M = mergeTypes(AS->getElementType(I), BS->getElementType(I));
      if (!M)
        return nullptr;
      // Members merge independently, so each side may contribute: { ptr, ptr addrspace(3) } with {
      // ptr addrspace(1), ptr } gives { ptr addrspace(1), ptr addrspace(3) }. Changed is measured
      // against A alone.
      Changed |= M != AS->getElementType(I);
      Members.push_back(M);
    }
    return Changed ? StructType::get(A->getContext(), Members) : A;
  }
  // Differing scalars end here, and so do differing vectors, even vectors of pointers.
  return nullptr;
}

Type *replaceMemberType(Type *Aggregate, ArrayRef<unsigned> Path,
                        Type *Member) {
  // The end of the path is the member itself; the callers up the recursion wrap the new type in
  // rebuilt arrays and structures.
  if (Path.empty())
    return Member;
  if (auto *A = dyn_cast<ArrayType>(Aggregate)) {
    // An array has a single element type, so the index is ignored and the whole array changes:
    // path {5} into [8 x ptr] with ptr addrspace(1) gives [8 x ptr addrspace(1)].
    Type *Elt = replaceMemberType(A->getElementType(), Path.drop_front(), Member);
    return Elt ? ArrayType::get(Elt, A->getNumElements()) : nullptr;
  }
  if (auto *S = dyn_cast<StructType>(Aggregate)) {
    if (Path.front() >= S->getNumElements())
      return nullptr;
    Type *M = replaceMemberType(S->getElementType(Path.front()),
                                Path.drop_front(), Member);
    if (!M)
      return nullptr;
    SmallVector<Type *> Members(S->elements());
    Members[Path.front()] = M;
    return StructType::get(Aggregate->getContext(), Members);
  }
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Value conversion and the repair sweep
//===----------------------------------------------------------------------===//

Value *convertValue(IRBuilderBase &B, Value *V, Type *DestTy) {
  Type *SrcTy = V->getType();
  if (SrcTy == DestTy)
    return V;
  // The types differ at this point, so two pointers must differ in address space, which is what an
  // addrspacecast requires. A pointer paired with a vector of pointers, or vectors of unequal
  // length, cannot be cast.
  if (SrcTy->isPtrOrPtrVectorTy() && DestTy->isPtrOrPtrVectorTy()) {
    auto *SV = dyn_cast<VectorType>(SrcTy), *DV = dyn_cast<VectorType>(DestTy);
    if ((!SV && !DV) || (SV && DV && SV->getElementCount() == DV->getElementCount()))
      return B.CreateAddrSpaceCast(V, DestTy);
    return nullptr;
  }
  // Members stays 0 for non-aggregates, for shapes that do not match and for empty aggregates;
  // those go on to the casts below.
  unsigned Members = 0;
  if (auto *SS = dyn_cast<StructType>(SrcTy)) {
    auto *DS = dyn_cast<StructType>(DestTy);
    if (DS && DS->getNumElements() == SS->getNumElements())
      Members = SS->getNumElements();
  } else if (auto *SA = dyn_cast<ArrayType>(SrcTy)) {
    auto *DA = dyn_cast<ArrayType>(DestTy);
    if (DA && DA->getNumElements() == SA->getNumElements())
      Members = SA->getNumElements();
  }
  if (Members) {
    // Poison is just a starting value, since the loop overwrites each member. For { ptr, i32 } to
    // { ptr addrspace(1), i32 }, member 0 is cast and member 1 passes through unchanged.
    Value *Agg = PoisonValue::get(DestTy);
    for (unsigned I = 0; I < Members; ++I) {
      Value *Member = convertValue(B, B.CreateExtractValue(V, I),
                                   GetElementPtrInst::getTypeAtIndex(DestTy, I));
      if (!Member)
        return nullptr;
      Agg = B.CreateInsertValue(Agg, Member, I);
    }
    return Agg;
  }
  Function *F = B.GetInsertBlock()->getParent();
  const DataLayout &DL = F->getDataLayout();
  // The data layout decides here, because an integer and a pointer are interchangeable without
  // loss only at equal width, such as i64 with a 64-bit pointer.
  if (CastInst::isBitOrNoopPointerCastable(SrcTy, DestTy, DL))
    return B.CreateBitOrPointerCast(V, DestTy);
  // A value that the callee now takes by pointer: pass the address of a copy.
  if (DestTy->isPointerTy() && SrcTy->isSized()) {
    // The slot goes into the entry block so that a conversion inside a loop does not allocate
    // stack on each iteration. The store stays at B's position, because V may not be available in
    // the entry block.
    IRBuilder<> Entry(&F->getEntryBlock(),
                      F->getEntryBlock().getFirstInsertionPt());
    AllocaInst *Copy = Entry.CreateAlloca(SrcTy, DL.getAllocaAddrSpace());
    B.CreateStore(V, Copy);
    // The slot lives in the layout's alloca address space, which may differ from DestTy's; the
    // recursion adds the cast if so and ends in the pointer case.
    return convertValue(B, Copy, DestTy);
  }
  return nullptr;
}

namespace {

/// Points operand \p Index of \p I at \p V converted to \p DestTy, converting
/// right before \p InsertBefore.
void convertOperand(Instruction &I, unsigned Index, Type *DestTy,
                    Instruction *InsertBefore) {
  Value *V = I.getOperand(Index);
  if (V->getType() == DestTy)
    return;
  IRBuilder<> B(InsertBefore);
  // The location comes from the instruction being repaired, since InsertBefore can be the
  // terminator of another block when a phi is converted.
  B.SetCurrentDebugLocation(I.getDebugLoc());
  if (Value *C = convertValue(B, V, DestTy))
    I.setOperand(Index, C);
}

void repairOperandTypes(Function &F) {
  // The iterator advances before the body runs, because several branches erase the current
  // instruction.
  for (Instruction &I : make_early_inc_range(instructions(F))) {
    if (auto *Phi = dyn_cast<PHINode>(&I)) {
      // Nothing but phis may precede a phi, and the value has to be converted on its own edge, so
      // the cast goes to the end of the incoming block.
      for (unsigned K = 0; K < Phi->getNumIncomingValues(); ++K)
        convertOperand(I, K, Phi->getType(),
                       Phi->getIncomingBlock(K)->getTerminator());
    } else if (auto *Sel = dyn_cast<SelectInst>(&I)) {
      convertOperand(I, 1, Sel->getType(), &I);
      convertOperand(I, 2, Sel->getType(), &I);
    } else if (auto *Call = dyn_cast<CallBase>(&I)) {
      FunctionType *FTy = Call->getFunctionType();
      // A variadic call has more arguments than parameters; the extra ones have no declared type
      // and are left alone.
      for (unsigned K = 0, E = std::min<unsigned>(FTy->getNumParams(),
                                                   Call->arg_size());
           K < E; ++K)
        convertOperand(I, K, FTy->getParamType(K), &I);
    } else if (auto *Ret = dyn_cast<ReturnInst>(&I)) {
      if (Ret->getReturnValue())
        convertOperand(I, 0, F.getReturnType(), &I);
    } else if (isa<ICmpInst>(&I)) {
      // Compare in the type of the operand that is not a constant.
      bool C0 = isa<Constant>(I.getOperand(0)),
           C1 = isa<Constant>(I.getOperand(1));
      // For icmp eq ptr null, %p this gives 1, so null is converted to the type of %p. In the
      // other cases operand 0 sets the type.
      unsigned To = C0 && !C1 ? 1 : 0;
      convertOperand(I, 1 - To, I.getOperand(To)->getType(), &I);
    } else if (auto *GEP = dyn_cast<GetElementPtrInst>(&I)) {
      Type *Base = GEP->getPointerOperandType();
      if (Base->isPointerTy() && GEP->getType()->isPointerTy() &&
          Base->getPointerAddressSpace() != GEP->getAddressSpace())
        convertOperand(I, 0, GEP->getType(), &I);
    } else if (auto *BC = dyn_cast<BitCastInst>(&I)) {
      // A bitcast may not change the address space, so one whose operand has moved becomes an
      // addrspacecast with the same result type.
      Type *Src = BC->getOperand(0)->getType();
      if (Src->isPtrOrPtrVectorTy() && BC->getType()->isPtrOrPtrVectorTy() &&
          Src->getPointerAddressSpace() != BC->getType()->getPointerAddressSpace()) {
        auto *Cast = new AddrSpaceCastInst(BC->getOperand(0), BC->getType(), "",
                                           BC->getIterator());
        Cast->setDebugLoc(BC->getDebugLoc());
        Cast->takeName(BC);
        BC->replaceAllUsesWith(Cast);
        BC->eraseFromParent();
      }
    } else if (auto *ASC = dyn_cast<AddrSpaceCastInst>(&I)) {
      // Once the operand has moved, a cast may lead to the type it starts from, which is invalid
      // IR; its users take the operand directly.
      if (ASC->getOperand(0)->getType() == ASC->getType()) {
        ASC->replaceAllUsesWith(ASC->getOperand(0));
        ASC->eraseFromParent();
      }
    } else if (auto *IV = dyn_cast<InsertValueInst>(&I)) {
      convertOperand(I, 0, IV->getType(), &I);
      convertOperand(I, 1,
                     ExtractValueInst::getIndexedType(IV->getType(),
                                                      IV->getIndices()),
                     &I);
    } else if (auto *EV = dyn_cast<ExtractValueInst>(&I)) {
      Type *Member = ExtractValueInst::getIndexedType(
          EV->getAggregateOperand()->getType(), EV->getIndices());
      // The result type was fixed when the instruction was created. A fresh extract picks up the
      // member's new type and is converted back, so existing users still see the type they expect.
      if (Member && Member != EV->getType()) {
        IRBuilder<> B(EV);
        Value *Fresh = B.CreateExtractValue(EV->getAggregateOperand(),
                                            EV->getIndices());
        if (Value *C = convertValue(B, Fresh, EV->getType())) {
          EV->replaceAllUsesWith(C);
          EV->eraseFromParent();
        }
      }
    } else if (auto *EE = dyn_cast<ExtractElementInst>(&I)) {
      Type *Elt = EE->getVectorOperandType()->getElementType();
      if (Elt != EE->getType()) {
        IRBuilder<> B(EE);
        Value *Fresh =
            B.CreateExtractElement(EE->getVectorOperand(), EE->getIndexOperand());
        if (Value *C = convertValue(B, Fresh, EE->getType())) {
          EE->replaceAllUsesWith(C);
          EE->eraseFromParent();
        }
      }
    } else if (auto *IE = dyn_cast<InsertElementInst>(&I)) {
      convertOperand(I, 0, IE->getType(), &I);
      convertOperand(I, 1, IE->getType()->getElementType(), &I);
    }
  }
}

} // namespace

//===----------------------------------------------------------------------===//
// Driver
//===----------------------------------------------------------------------===//

void rewriteKernelFunctions(KernelSignatureRewriter &R) {
  SmallVector<Function *> Listed(R.listedFunctions());
  DenseMap<Function *, Function *> Replacement;
  // All replacements are built before any call is touched, because a call in one new body may
  // target another listed function.
  for (Function *F : Listed)
    Replacement[F] = R.rewriteFunction(*F);

  if (Listed.empty())
    return;
  Module &M = *Listed.front()->getParent();
  // Calls of listed functions are rebuilt wherever they are made, so that no
  // caller is left calling a replaced function with its old signature.
  for (Function &Caller : M) {
    auto It = Replacement.find(&Caller);
    if (It != Replacement.end() && It->second != &Caller)
      continue; // its body moved to the replacement
    // Calls are gathered first, since rebuilding erases them and would disturb the walk over the
    // instructions.
    SmallVector<CallInst *> Calls;
    for (Instruction &I : instructions(Caller))
      if (auto *C = dyn_cast<CallInst>(&I))
        if (auto *G = dyn_cast<Function>(C->getCalledOperand()->stripPointerCasts()))
          if (Replacement.count(G))
            Calls.push_back(C);
    for (CallInst *C : Calls) {
      Function *NG =
          Replacement[cast<Function>(C->getCalledOperand()->stripPointerCasts())];
      Value *V = R.rewriteCall(*C, *NG, Caller);
      if (V == C)
        continue;
      // Constants, arguments and instructions that already sit in a block need no insertion.
      if (auto *VI = dyn_cast<Instruction>(V); VI && !VI->getParent()) {
        VI->insertBefore(C->getIterator());
        VI->setDebugLoc(C->getDebugLoc());
      }
      if (C->getType() != V->getType()) {
        IRBuilder<> B(C);
        B.SetCurrentDebugLocation(C->getDebugLoc());
        if (Value *Back = convertValue(B, V, C->getType()))
          V = Back;
      }
      // replaceAllUsesWith demands equal types. When the result could not be converted back, the
      // uses are set one by one and the sweep below deals with the mismatched operands.
      if (C->getType() == V->getType())
        C->replaceAllUsesWith(V);
      else
        for (Use &U : make_early_inc_range(C->uses()))
          U.set(V);
      C->eraseFromParent();
    }
  }

  for (Function *F : Listed) {
    Function *NF = Replacement[F];
    if (NF == F)
      continue;
    // This catches the remaining references, such as stored function addresses and calls inside
    // old bodies that are not deleted yet. Erasing F requires that it has no uses left.
    F->replaceAllUsesWith(NF);
    NF->takeName(F);
    F->eraseFromParent();
  }
  // Unlisted functions are swept too, because their calls of replaced functions were rebuilt
  // above.
  for (Function &F : M)
    repairOperandTypes(F);
  // Cached results may still refer to the functions just erased.
  R.analysisManager.clear();
}

} // namespace V::ZADO
