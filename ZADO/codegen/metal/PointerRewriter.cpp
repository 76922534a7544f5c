//===- PointerRewriter.cpp - One cast per pointer use for typed AIR ------===//
//
// AIR is written with typed pointers, where one opaque pointer value may
// need a different pointee at each place it is used. This pass gives each
// place its own value: constant expressions and pointer-holding constant
// aggregates that instructions use become instructions, and every pointer
// operand of a memory access, every getelementptr and alloca result, every
// use of a global and every call argument whose parameter is typed gets its
// own no-op bitcast. The AIR writer then writes each bitcast as a cast
// between two typed pointers.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"
#include "ZADO/codegen/metal/PointerElementTypes.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {
namespace {

/// Where an instruction feeding operand \p U must go: before the user, or,
/// for a phi, before the terminator of the incoming block.
BasicBlock::iterator insertionPointFor(Use &U) {
  auto *User = cast<Instruction>(U.getUser());
  if (auto *Phi = dyn_cast<PHINode>(User))
    return Phi->getIncomingBlock(U)->getTerminator()->getIterator();
  return User->getIterator();
}

void castOperand(Use &U) {
  auto *Cast = new BitCastInst(U.get(), U.get()->getType(), "",
                               insertionPointFor(U));
  U.set(Cast);
}

void castResult(Instruction *I) {
  auto *Cast = new BitCastInst(I, I->getType(), "");
  Cast->insertAfter(I->getIterator());
  I->replaceUsesWithIf(Cast, [Cast](Use &U) { return U.getUser() != Cast; });
}

bool hasPointerElement(Constant *C) {
  if (!isa<ConstantArray, ConstantStruct, ConstantVector>(C))
    return false;
  return any_of(C->operands(), [](Use &Op) {
    return Op->getType()->isPtrOrPtrVectorTy();
  });
}

template <typename Pred>
SmallVector<Use *> collectOperands(Module &M, Pred P) {
  SmallVector<Use *> Uses;
  for (Function &F : M)
    for (Instruction &I : instructions(F))
      for (Use &U : I.operands())
        if (P(U))
          Uses.push_back(&U);
  return Uses;
}

bool materialiseConstantAggregates(Module &M) {
  auto Uses = collectOperands(M, [](Use &U) {
    auto *C = dyn_cast<Constant>(U.get());
    return C && hasPointerElement(C);
  });
  for (Use *U : Uses) {
    auto *C = cast<Constant>(U->get());
    BasicBlock::iterator At = insertionPointFor(*U);
    Value *Agg = UndefValue::get(C->getType());
    for (unsigned I = 0; I < C->getNumOperands(); ++I) {
      Value *Elt = C->getOperand(I);
      if (C->getType()->isVectorTy())
        Agg = InsertElementInst::Create(
            Agg, Elt, ConstantInt::get(Type::getInt64Ty(M.getContext()), I), "",
            At);
      else
        Agg = InsertValueInst::Create(Agg, Elt, {I}, "", At);
    }
    U->set(Agg);
  }
  return !Uses.empty();
}

bool materialiseConstantExpressions(Module &M) {
  auto Uses = collectOperands(M, [](Use &U) { return isa<ConstantExpr>(U.get()); });
  for (Use *U : Uses) {
    Instruction *I = cast<ConstantExpr>(U->get())->getAsInstruction();
    I->insertBefore(insertionPointFor(*U));
    U->set(I);
  }
  return !Uses.empty();
}

bool castGlobalUses(Module &M) {
  auto Uses = collectOperands(M, [](Use &U) { return isa<GlobalVariable>(U.get()); });
  for (Use *U : Uses)
    castOperand(*U);
  return !Uses.empty();
}

bool usedByLifetimeMarker(AllocaInst *AI) {
  return any_of(AI->users(), [](User *U) {
    auto *II = dyn_cast<IntrinsicInst>(U);
    return II && (II->getIntrinsicID() == Intrinsic::lifetime_start ||
                  II->getIntrinsicID() == Intrinsic::lifetime_end);
  });
}

bool castMemoryAccesses(Module &M) {
  SmallVector<Instruction *> Accesses;
  for (Function &F : M)
    for (Instruction &I : instructions(F))
      if (isa<AllocaInst, LoadInst, StoreInst, GetElementPtrInst,
              AtomicCmpXchgInst, AtomicRMWInst>(&I))
        Accesses.push_back(&I);
  for (Instruction *I : Accesses) {
    if (isa<StoreInst>(I)) {
      castOperand(I->getOperandUse(1));
    } else if (isa<LoadInst, AtomicCmpXchgInst, AtomicRMWInst>(I)) {
      castOperand(I->getOperandUse(0));
    } else if (isa<GetElementPtrInst>(I)) {
      castOperand(I->getOperandUse(0));
      castResult(I);
    } else if (!usedByLifetimeMarker(cast<AllocaInst>(I))) {
      castResult(I);
    }
  }
  return !Accesses.empty();
}

bool castTypedCallArguments(Module &M) {
  bool Changed = false;
  for (Function &F : M) {
    Expected<FunctionType *> Typed = getTypedFunctionType(F);
    if (!Typed)
      reportFatalUsageError(Twine(toString(Typed.takeError())));
    FunctionType *Own = F.getFunctionType();
    if (*Typed == Own)
      continue;
    SmallVector<CallBase *> Calls;
    for (User *U : F.users())
      if (auto *Call = dyn_cast<CallBase>(U); Call && Call->getCalledOperand() == &F)
        Calls.push_back(Call);
    for (CallBase *Call : Calls)
      for (unsigned I = 0, E = std::min<unsigned>(Own->getNumParams(),
                                                   Call->arg_size());
           I < E; ++I)
        if ((*Typed)->getParamType(I) != Own->getParamType(I)) {
          castOperand(Call->getArgOperandUse(I));
          Changed = true;
        }
  }
  return Changed;
}

bool dropElementTypeMetadata(Module &M) {
  bool Changed = false;
  for (Function &F : M)
    if (F.getMetadata("arg_eltypes")) {
      F.setMetadata("arg_eltypes", nullptr);
      Changed = true;
    }
  return Changed;
}

} // namespace

PreservedAnalyses PointerRewriter::run(Module &M, ModuleAnalysisManager &) {
  bool Changed = materialiseConstantAggregates(M);
  Changed |= materialiseConstantExpressions(M);
  Changed |= castGlobalUses(M);
  Changed |= castMemoryAccesses(M);
  Changed |= castTypedCallArguments(M);
  Changed |= dropElementTypeMetadata(M);
  return Changed ? PreservedAnalyses::none() : PreservedAnalyses::all();
}

} // namespace V::ZADO
