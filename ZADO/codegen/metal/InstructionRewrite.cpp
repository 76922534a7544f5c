//===- InstructionRewrite.cpp - Heap calls and intrinsics AIR lacks ------===//
//
// Metal has no heap and no counterpart for several LLVM intrinsics (vector
// reductions, interleaving, masked scatters, floating-point class tests).
// Heap calls are dropped and those intrinsics are expanded into plain
// instructions, lane by lane, before the AIR conversion sees the module.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/ADT/PostOrderIterator.h"
#include "llvm/Analysis/TargetFolder.h"
#include "llvm/IR/Constants.h"
#include "llvm/ADT/FloatingPointMode.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"
// The worklist header's debug output uses DEBUG_TYPE, so the macro must be defined before that
// include.
#define DEBUG_TYPE "metal-instruction-rewrite"
#include "llvm/Transforms/Utils/InstructionWorklist.h"
#include "llvm/Transforms/Utils/Local.h"

using namespace llvm;

namespace V::ZADO {
namespace {

/// The state of one run over one function.
class MetalInstructionRewriter {
public:
  // Every instruction the builder inserts also goes onto the worklist, so an expansion that itself
  // creates an intrinsic call is visited later. TargetFolder folds operations on constants, which
  // then yield a constant and no instruction.
  explicit MetalInstructionRewriter(Function &F)
      : F(F), B(F.getContext(), TargetFolder(F.getDataLayout()),
                IRBuilderCallbackInserter(
                    [this](Instruction *I) { Worklist.add(I); })) {}

  // Returns whether the function changed, which decides if the cached analyses survive.
  bool rewriteMetalInstructions();

private:
  void removeHeapCalls();
  void expandIntrinsics();
  /// Rewrites \p CI; returns the replacement value, or null to leave it.
  Value *expand(CallInst *CI, Intrinsic::ID ID);
  Value *expandIsFPClass(CallInst *CI);
  Value *expandFPClassExactly(Value *X, FPClassTest Mask);
  void expandMaskedScatter(CallInst *CI);
  Value *foldLanes(Value *Acc, Value *Vec, unsigned First,
                   function_ref<Value *(Value *, Value *)> Combine);
  // Returns null when the call had no uses to replace; the call itself is never erased here.
  CallInst *replaceRewrittenCall(CallInst *CI, Value *Replacement);

  Function &F;
  InstructionWorklist Worklist;
  IRBuilder<TargetFolder, IRBuilderCallbackInserter> B;
  bool Changed = false;
};

// Exact for fixed vectors, the known minimum for scalable ones. The expansions unroll to this many
// lanes at compile time.
unsigned laneCount(Type *T) {
  return cast<VectorType>(T)->getElementCount().getKnownMinValue();
}

void MetalInstructionRewriter::removeHeapCalls() {
  Module &M = *F.getParent();
  // Calls are collected first because erasing one during the walk would invalidate the instruction
  // iterator.
  SmallVector<CallInst *> Calls;
  for (Instruction &I : instructions(F))
    if (auto *CI = dyn_cast<CallInst>(&I))
      if (Function *Callee = CI->getCalledFunction())
        if (Callee->getFunctionType() == CI->getFunctionType() &&
            (Callee->getName() == "malloc" || Callee->getName() == "free"))
          Calls.push_back(CI);
  for (CallInst *CI : Calls) {
    // A call with uses cannot be erased, so whatever still refers to the result of malloc gets a
    // null pointer of address space 0 instead.
    if (CI->getCalledFunction()->getName() == "malloc" && !CI->use_empty())
      CI->replaceAllUsesWith(
          ConstantPointerNull::get(PointerType::get(F.getContext(), 0)));
    CI->eraseFromParent();
  }
  // A declaration goes when no use is left in the whole module, since another function may still
  // call it. A definition with one of these names stays.
  for (StringRef Name : {"free", "malloc"})
    if (Function *Decl = M.getFunction(Name))
      if (Decl->use_empty() && Decl->isDeclaration())
        Decl->eraseFromParent();
  Changed |= !Calls.empty();
}

CallInst *MetalInstructionRewriter::replaceRewrittenCall(CallInst *CI,
                                                         Value *Replacement) {
  if (CI->use_empty())
    return nullptr;
  // The users must be queued before the replacement, as the call has none afterwards. They are
  // visited again because their operand has changed.
  for (User *U : CI->users())
    Worklist.push(cast<Instruction>(U));
  // The name moves only to a fresh, unnamed instruction. A replacement that already has uses or a
  // name is a value in its own right and keeps what it has.
  if (auto *RI = dyn_cast<Instruction>(Replacement))
    if (RI->use_empty() && !RI->hasName() && CI->hasName())
      RI->takeName(CI);
  CI->replaceAllUsesWith(Replacement);
  return CI;
}

Value *MetalInstructionRewriter::foldLanes(
    Value *Acc, Value *Vec, unsigned First,
    function_ref<Value *(Value *, Value *)> Combine) {
  // Combines strictly from the lowest lane upwards, which matters for floating point. With a null
  // Acc the first lane starts the chain: adding up <1, 2, 3, 4> gives 1, 3, 6, 10. With a start
  // value S the result is ((S + l0) + l1) and so on. If there is no lane to read, Acc comes back
  // as it was, null included.
  for (unsigned K = First, N = laneCount(Vec->getType()); K < N; ++K) {
    Value *Lane = B.CreateExtractElement(Vec, B.getInt64(K));
    Acc = Acc ? Combine(Acc, Lane) : Lane;
  }
  return Acc;
}

/// Builds an exact test of \p Mask over the bits of \p X. The class
/// boundaries are compared on the magnitude, the sign bit decides between
/// the negative and positive halves of a class.
Value *MetalInstructionRewriter::expandFPClassExactly(Value *X,
                                                      FPClassTest Mask) {
  // X may be a vector. IntTy then has the same number of lanes, and ConstantInt::get splats each
  // constant over them.
  Type *Ty = X->getType();
  const fltSemantics &Sem = Ty->getScalarType()->getFltSemantics();
  unsigned Bits = APFloat::getSizeInBits(Sem);
  Type *IntTy = Ty->getWithNewType(B.getIntNTy(Bits));
  auto C = [&](const APInt &V) { return ConstantInt::get(IntTy, V); };

  // For a 32-bit float these are 0x80000000 for the sign, 0x7F800000 for infinity, 0x7FC00000 for
  // the quiet NaN, 0x00800000 for the smallest normal and 0x007FFFFF for the mantissa.
  APInt SignMask = APInt::getSignMask(Bits);
  APInt Inf = APFloat::getInf(Sem).bitcastToAPInt();
  APInt QuietNaN = APFloat::getQNaN(Sem).bitcastToAPInt();
  APInt MinNormal = APFloat::getSmallestNormalized(Sem).bitcastToAPInt();
  APInt MantissaMask = MinNormal - 1;

  Value *AsInt = B.CreateBitCast(X, IntTy);
  // Without the sign bit, the patterns order as unsigned integers: zero, subnormals, normals,
  // infinity, NaNs. Each class is thus one contiguous range.
  Value *Abs = B.CreateAnd(AsInt, C(~SignMask));
  Value *Negative = nullptr;
  // Built on first demand and then shared, so a mask that needs no sign emits no sign test. The
  // signed comparison reads just the top bit, which makes -0.0 negative as well.
  auto IsNegative = [&] {
    if (!Negative)
      Negative = B.CreateICmpSLT(AsInt, ConstantInt::get(IntTy, 0));
    return Negative;
  };

  struct ClassPair {
    FPClassTest Neg, Pos;
    std::function<Value *()> Test;
  };
  // The tests are closures so that a class the mask does not name emits no instructions.
  ClassPair Classes[] = {
      {fcNegInf, fcPosInf, [&] { return B.CreateICmpEQ(Abs, C(Inf)); }},
      {fcNegNormal, fcPosNormal,
       [&] {
         // One unsigned comparison checks both ends of the range, because smaller values wrap
         // around. For float, 1.0 gives 0x3F800000 - 0x00800000 = 0x3F000000, below 0x7F000000, so
         // it is normal. Zero wraps to 0xFF800000 and infinity gives exactly 0x7F000000; both
         // fail.
         return B.CreateICmpULT(B.CreateSub(Abs, C(MinNormal)),
                                C(Inf - MinNormal));
       }},
      {fcNegSubnormal, fcPosSubnormal,
       [&] {
         // The same wrap-around with 1 as the lower bound: magnitudes 1 to 0x007FFFFF become 0 to
         // 0x007FFFFE and pass, zero wraps to 0xFFFFFFFF and fails, and the smallest normal gives
         // 0x007FFFFF and fails.
         return B.CreateICmpULT(B.CreateSub(Abs, C(APInt(Bits, 1))),
                                C(MantissaMask));
       }},
      {fcNegZero, fcPosZero,
       [&] { return B.CreateICmpEQ(Abs, C(APInt::getZero(Bits))); }},
  };

  Value *Result = nullptr;
  auto AddTerm = [&](Value *Term) {
    Result = Result ? B.CreateOr(Result, Term) : Term;
  };
  // NaNs carry no meaningful sign: the mask names them by quietness.
  if ((Mask & fcNan) == fcNan)
    AddTerm(B.CreateICmpUGT(Abs, C(Inf)));
  else if (Mask & fcQNan)
    AddTerm(B.CreateICmpUGE(Abs, C(QuietNaN)));
  else if (Mask & fcSNan)
    AddTerm(B.CreateAnd(B.CreateICmpUGT(Abs, C(Inf)),
                        B.CreateICmpULT(Abs, C(QuietNaN))));
  // A class wanted with both signs needs no sign test. Negative zero plus positive normal, for
  // example, becomes (zero and negative) or (normal and not negative).
  for (ClassPair &P : Classes) {
    bool Neg = Mask & P.Neg, Pos = Mask & P.Pos;
    if (!Neg && !Pos)
      continue;
    Value *Test = P.Test();
    if (Neg && !Pos)
      Test = B.CreateAnd(Test, IsNegative());
    else if (Pos && !Neg)
      Test = B.CreateAnd(Test, B.CreateNot(IsNegative()));
    AddTerm(Test);
  }
  // An empty mask adds no term, and no value belongs to no class, so the answer is false in every
  // lane.
  return Result ? Result
                : ConstantInt::getFalse(Ty->getWithNewType(B.getInt1Ty()));
}

Value *MetalInstructionRewriter::expandIsFPClass(CallInst *CI) {
  auto *MaskC = dyn_cast<ConstantInt>(CI->getArgOperand(1));
  // The expansion is chosen from the mask at compile time; without a constant the call is left
  // alone.
  if (!MaskC)
    return nullptr;
  Value *X = CI->getArgOperand(0);
  Type *Ty = X->getType();
  auto Inf = [&](bool Negative) {
    return ConstantFP::getInfinity(Ty, Negative);
  };
  // A closure, so that fabs is emitted only for the masks that compare the magnitude.
  auto Fabs = [&] { return B.CreateUnaryIntrinsic(Intrinsic::fabs, X); };
  FPClassTest Mask = FPClassTest(MaskC->getZExtValue() & fcAllFlags);
  // Masks that one comparison answers exactly stay comparisons.
  switch (unsigned(Mask)) {
  case unsigned(fcNan):
    // An unordered comparison of a value with itself is true exactly for NaN; the ordered one
    // below is its complement.
    return B.CreateFCmpUNO(X, X);
  case unsigned(~fcNan & fcAllFlags):
    return B.CreateFCmpORD(X, X);
  case unsigned(fcInf):
    return B.CreateFCmpOEQ(Fabs(), Inf(false));
  case unsigned(fcNegInf):
    return B.CreateFCmpOEQ(X, Inf(true));
  case unsigned(fcPosInf):
    return B.CreateFCmpOEQ(X, Inf(false));
  case unsigned(fcZero):
    // Floating-point equality treats -0.0 and 0.0 as equal, so one comparison covers both zeros.
    return B.CreateFCmpOEQ(X, ConstantFP::getZero(Ty));
  case unsigned(fcFinite):
    return B.CreateAnd(B.CreateFCmpORD(X, X),
                       B.CreateFCmpONE(Fabs(), Inf(false)));
  default:
    break;
  }
  // The bit tests rely on the IEEE layout, where the magnitude bits order the classes. Types laid
  // out differently, such as x86_fp80, keep their call.
  if (!Ty->getScalarType()->isIEEELikeFPTy())
    return nullptr;
  return expandFPClassExactly(X, Mask);
}

Value *MetalInstructionRewriter::expand(CallInst *CI, Intrinsic::ID ID) {
  auto Arg = [&](unsigned I) { return CI->getArgOperand(I); };
  // Op is captured by value because it is a parameter of this helper and is gone when the returned
  // closure runs. foldLanes takes the closure by reference, which is enough as it lives until that
  // call ends.
  auto Binary = [&](Instruction::BinaryOps Op) {
    return [this, Op](Value *L, Value *R) { return B.CreateBinOp(Op, L, R); };
  };
  auto Intrin = [&](Intrinsic::ID Op) {
    return [this, Op](Value *L, Value *R) {
      return B.CreateBinaryIntrinsic(Op, L, R);
    };
  };
  switch (ID) {
  case Intrinsic::is_fpclass:
    return expandIsFPClass(CI);
  // Lane K holds K, so a result of four lanes is the constant <0, 1, 2, 3>.
  case Intrinsic::stepvector: {
    Type *Elt = CI->getType()->getScalarType();
    SmallVector<Constant *> Lanes;
    for (unsigned K = 0, N = laneCount(CI->getType()); K < N; ++K)
      Lanes.push_back(ConstantInt::get(Elt, K));
    return ConstantVector::get(Lanes);
  }
  case Intrinsic::vector_deinterleave2: {
    Value *V = Arg(0);
    auto *StructTy = cast<StructType>(CI->getType());
    Value *Even = PoisonValue::get(StructTy->getElementType(0));
    Value *Odd = PoisonValue::get(StructTy->getElementType(1));
    // <a0, b0, a1, b1> splits into <a0, a1> and <b0, b1>. Both vectors start as poison, but each
    // lane is written once, so none of it remains.
    for (unsigned K = 0, N = laneCount(V->getType()) / 2; K < N; ++K) {
      Value *E = B.CreateExtractElement(V, B.getInt64(2 * K));
      Value *O = B.CreateExtractElement(V, B.getInt64(2 * K + 1));
      Even = B.CreateInsertElement(Even, E, B.getInt64(K));
      Odd = B.CreateInsertElement(Odd, O, B.getInt64(K));
    }
    Value *Result = B.CreateInsertValue(PoisonValue::get(StructTy), Even, 0);
    return B.CreateInsertValue(Result, Odd, 1);
  }
  case Intrinsic::vector_interleave2: {
    Value *Result = PoisonValue::get(CI->getType());
    // The inverse of the split above: <a0, a1> and <b0, b1> become <a0, b0, a1, b1>.
    for (unsigned K = 0, N = laneCount(Arg(0)->getType()); K < N; ++K) {
      Value *A = B.CreateExtractElement(Arg(0), B.getInt64(K));
      Value *Bk = B.CreateExtractElement(Arg(1), B.getInt64(K));
      Result = B.CreateInsertElement(Result, A, B.getInt64(2 * K));
      Result = B.CreateInsertElement(Result, Bk, B.getInt64(2 * K + 1));
    }
    return Result;
  }
  case Intrinsic::vector_reduce_add:
    return foldLanes(nullptr, Arg(0), 0, Binary(Instruction::Add));
  case Intrinsic::vector_reduce_and:
    return foldLanes(nullptr, Arg(0), 0, Binary(Instruction::And));
  case Intrinsic::vector_reduce_mul:
    return foldLanes(nullptr, Arg(0), 0, Binary(Instruction::Mul));
  case Intrinsic::vector_reduce_or:
    return foldLanes(nullptr, Arg(0), 0, Binary(Instruction::Or));
  case Intrinsic::vector_reduce_xor:
    return foldLanes(nullptr, Arg(0), 0, Binary(Instruction::Xor));
  // The floating-point sum and product carry a start value as their first operand, with the vector
  // second. The other reductions have just the vector and start from its first lane.
  case Intrinsic::vector_reduce_fadd:
    return foldLanes(Arg(0), Arg(1), 0, Binary(Instruction::FAdd));
  case Intrinsic::vector_reduce_fmul:
    return foldLanes(Arg(0), Arg(1), 0, Binary(Instruction::FMul));
  // maxnum and minnum return the other operand when one is a NaN. These calls return through the
  // worklist, reach the default case and stay.
  case Intrinsic::vector_reduce_fmax:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::maxnum));
  case Intrinsic::vector_reduce_fmin:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::minnum));
  case Intrinsic::vector_reduce_smax:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::smax));
  case Intrinsic::vector_reduce_smin:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::smin));
  case Intrinsic::vector_reduce_umax:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::umax));
  case Intrinsic::vector_reduce_umin:
    return foldLanes(nullptr, Arg(0), 0, Intrin(Intrinsic::umin));
  default:
    return nullptr;
  }
}

void MetalInstructionRewriter::expandMaskedScatter(CallInst *CI) {
  // The mask is read as the last argument, so the code does not depend on how many arguments stand
  // before it.
  Value *Values = CI->getArgOperand(0), *Pointers = CI->getArgOperand(1),
        *Mask = CI->getArgOperand(CI->arg_size() - 1);
  const DataLayout &DL = F.getDataLayout();
  Type *EltTy = Values->getType()->getScalarType();
  BasicBlock *Current = CI->getParent();
  // Each lane turns into a branch around one store: the current block goes to store.Z or straight
  // to cont.Z, and store.Z falls into cont.Z. Lanes are stored in ascending order, so where two
  // addresses are equal the highest enabled lane wins.
  for (unsigned Z = 0, N = laneCount(Values->getType()); Z < N; ++Z) {
    Value *M = B.CreateExtractElement(Mask, B.getInt64(Z));
    // The scatter and all that follows it move to the new block, while the mask bit extracted just
    // before stays behind, where the branch needs it.
    BasicBlock *Cont = Current->splitBasicBlock(CI, "cont." + Twine(Z));
    BasicBlock *Store = BasicBlock::Create(F.getContext(), "store." + Twine(Z),
                                           &F, Cont->getNextNode());
    // The split ends the block with a plain branch, which gives way to the conditional one. That
    // branch was not made by the builder, so the worklist holds no pointer to it.
    Instruction *OldBr = Current->getTerminator();
    B.SetInsertPoint(OldBr);
    B.CreateCondBr(M, Store, Cont);
    OldBr->eraseFromParent();
    B.SetInsertPoint(Store);
    Value *V = B.CreateExtractElement(Values, B.getInt64(Z));
    Value *P = B.CreateExtractElement(Pointers, B.getInt64(Z));
    B.CreateAlignedStore(V, P, DL.getABITypeAlign(EltTy));
    B.CreateBr(Cont);
    // The scatter now sits in the continuation block; the next lane's mask bit is extracted there
    // and the block is split again.
    B.SetInsertPoint(CI);
    Current = Cont;
  }
  salvageDebugInfo(*CI);
  Worklist.remove(CI);
  CI->eraseFromParent();
  Changed = true;
}

void MetalInstructionRewriter::expandIntrinsics() {
  // The worklist is filled before anything is rewritten, so blocks split later do not disturb the
  // traversal. Unreachable blocks are not part of it.
  ReversePostOrderTraversal<Function *> RPOT(&F);
  for (BasicBlock *BB : RPOT)
    for (Instruction &I : *BB)
      Worklist.add(&I);

  while (!Worklist.isEmpty()) {
    // Both lists are popped from the end, so the two reversals cancel out and instructions
    // deferred as a, b, c are visited as a, b, c. New instructions come before the older entries.
    while (Instruction *I = Worklist.popDeferred())
      Worklist.push(I);
    Instruction *I = Worklist.removeOne();
    // An entry removed from the worklist leaves a null in its place.
    if (!I)
      continue;
    auto *CI = dyn_cast<CallInst>(I);
    Function *Callee = CI ? CI->getCalledFunction() : nullptr;
    if (!Callee || Callee->getFunctionType() != CI->getFunctionType())
      continue;
    Intrinsic::ID ID = Callee->getIntrinsicID();
    if (ID == Intrinsic::not_intrinsic)
      continue;
    B.SetInsertPoint(CI);
    // The expansion inherits the annotation metadata of the call it replaces.
    B.CollectMetadataToCopy(CI, {LLVMContext::MD_annotation});
    // A scatter returns nothing, so it must be handled before the check for unused results.
    if (ID == Intrinsic::masked_scatter) {
      expandMaskedScatter(CI);
      continue;
    }
    // An unused result needs no expansion: the call stays as it is.
    if (CI->use_empty())
      continue;
    Value *Replacement = expand(CI, ID);
    if (!Replacement)
      continue;
    if (replaceRewrittenCall(CI, Replacement)) {
      Changed = true;
      // The worklist must forget the call before it is erased, or it would later return a dangling
      // pointer. A call that is not trivially dead stays, without uses.
      if (isInstructionTriviallyDead(CI)) {
        Worklist.remove(CI);
        CI->eraseFromParent();
      }
    }
  }
}

bool MetalInstructionRewriter::rewriteMetalInstructions() {
  // Heap calls go first, while the worklist is still empty, because they are erased without
  // telling it.
  removeHeapCalls();
  expandIntrinsics();
  return Changed;
}

} // namespace

PreservedAnalyses InstructionRewritePass::run(Function &F,
                                              FunctionAnalysisManager &) {
  if (!isAIR64Module(*F.getParent()))
    return PreservedAnalyses::all();
  MetalInstructionRewriter Rewriter(F);
  // Expanding a scatter changes the control flow graph, so after a change no analysis is kept.
  return Rewriter.rewriteMetalInstructions() ? PreservedAnalyses::none()
                                             : PreservedAnalyses::all();
}

} // namespace V::ZADO
