//===- KernelPointerArgumentAnalysis.cpp - Address spaces of kernel args --===//
//
// Kernels reach the back end with generic pointers and by-value scalars;
// Metal passes buffers as device or constant pointers. The analysis infers,
// from the kernel arguments outwards, the Metal address space of every value
// derived from them, across phis, selects, aggregates, allocas, returns and
// calls of other definitions, until nothing changes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/KernelSignatureRewriter.h"
#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {
namespace {

// The numbers are AIR address spaces. Generic pointers, which the analysis replaces, are in space
// 0.
constexpr unsigned kDeviceSpace = 1, kConstantSpace = 2;

// A vector of pointers answers with the space of its elements. Aggregates and scalars have no
// single space and give the default.
unsigned pointerSpaceOr(Type *T, unsigned Default) {
  return T->isPtrOrPtrVectorTy() ? T->getPointerAddressSpace() : Default;
}

bool isAggregate(Type *T) { return T->isStructTy() || T->isArrayTy(); }

} // namespace

// Records T as the wanted type of V and queues V so that its users learn of it. The result is
// false only for a conflict; a request that changes nothing, or that concerns a constant, counts
// as success. Constants have no entry, and the rewrite casts them where they are used.
bool KernelPointerArgumentRewriter::setNewType(Value *V, Type *T) {
  if (!T || T == V->getType() || isa<Constant>(V))
    return true;
  auto [It, Inserted] = newValueTypes.try_emplace(V, T);
  if (Inserted) {
    worklist.push_back(V);
    return true;
  }
  if (It->second == T)
    return true;
  // Two wanted types are reconciled by merging. If that fails, the value is kept in conflict and
  // the false result ends the whole analysis.
  Type *Merged = mergeTypes(It->second, T);
  if (!Merged) {
    conflict = V;
    return false;
  }
  if (Merged == It->second)
    return true;
  It->second = Merged;
  // The value may have been processed with its old type. Unless it leaves the visited set,
  // propagateNewTypes would skip it and its users would keep the outdated type.
  visitedValues.erase(V);
  worklist.push_back(V);
  return true;
}

Type *KernelPointerArgumentRewriter::getUserResultType(Instruction *I,
                                                       unsigned OperandIndex,
                                                       Type *N) {
  unsigned NSpace = pointerSpaceOr(N, kDeviceSpace);
  switch (I->getOpcode()) {
  case Instruction::Load:
    // Pointers read from memory are given the space they were read from: a ptr loaded through ptr
    // addrspace(2) becomes ptr addrspace(2) itself.
    return OperandIndex == 0 ? convertGenericPointers(I->getType(), NSpace)
                             : nullptr;
  case Instruction::BitCast:
    return convertGenericPointers(I->getType(), NSpace);
  case Instruction::PHI:
    return N;
  case Instruction::GetElementPtr: {
    // A GEP stays in the space of its base pointer, and its indices have no influence. A vector
    // result keeps its lane count.
    if (OperandIndex != 0)
      return nullptr;
    Type *Ptr = PointerType::get(I->getContext(), NSpace);
    if (auto *Vec = dyn_cast<VectorType>(I->getType()))
      return VectorType::get(Ptr, Vec->getElementCount());
    return Ptr;
  }
  case Instruction::Select:
    // Operand 0 is the condition, which has no bearing on the result type.
    return OperandIndex == 1 || OperandIndex == 2 ? N : nullptr;
  case Instruction::ExtractElement:
    if (auto *Vec = dyn_cast<VectorType>(N); Vec && OperandIndex == 0)
      return Vec->getElementType();
    return nullptr;
  case Instruction::InsertElement:
    if (OperandIndex == 0)
      return N;
    // The inserted scalar decides the element type, the instruction its lane count.
    if (OperandIndex == 1)
      return VectorType::get(
          N, cast<VectorType>(I->getType())->getElementCount());
    return nullptr;
  case Instruction::ExtractValue: {
    if (OperandIndex != 0)
      return nullptr;
    Type *Member = ExtractValueInst::getIndexedType(
        N, cast<ExtractValueInst>(I)->getIndices());
    return Member == I->getType() ? nullptr : Member;
  }
  case Instruction::InsertValue: {
    auto *IV = cast<InsertValueInst>(I);
    // The aggregate brings its new type, but the member being overwritten takes the type of the
    // inserted value, either the inferred one or its own.
    if (OperandIndex == 0) {
      Value *Inserted = IV->getInsertedValueOperand();
      Type *T = newValueTypes.lookup(Inserted);
      if (!T)
        T = Inserted->getType();
      Type *R = replaceMemberType(N, IV->getIndices(), T);
      return R ? R : N;
    }
    if (OperandIndex != 1)
      return nullptr;
    // The inserted value fixes one member, and the others must come from the aggregate. The loop
    // climbs the chain of insertvalue instructions to the nearest aggregate with an inferred type.
    Type *A = nullptr;
    Value *Agg = IV->getAggregateOperand();
    while (!A) {
      Type *Entry = newValueTypes.lookup(Agg);
      // A by-value aggregate argument of a kernel is recorded as a pointer, which says nothing
      // about its members. Such an entry is passed over, and the argument check below converts the
      // aggregate type itself.
      if (Entry && isAggregate(Entry)) {
        A = Entry;
        break;
      }
      if (auto *Inner = dyn_cast<InsertValueInst>(Agg)) {
        Agg = Inner->getAggregateOperand();
        continue;
      }
      if (isa<Argument>(Agg) && isAggregate(Agg->getType()))
        A = convertGenericPointers(Agg->getType(), kDeviceSpace);
      break;
    }
    // With nothing found along the chain, an aggregate type already recorded for this instruction
    // is preferred to the original one, so earlier results are not lost.
    if (!A) {
      Type *Own = newValueTypes.lookup(IV);
      A = Own && isAggregate(Own) ? Own : IV->getAggregateOperand()->getType();
    }
    return replaceMemberType(A, IV->getIndices(), N);
  }
  default:
    return nullptr;
  }
}

bool KernelPointerArgumentRewriter::propagateToUser(Value *V, Use &U, Type *N) {
  auto *I = dyn_cast<Instruction>(U.getUser());
  if (!I || isa<AllocaInst>(I))
    return true;
  if (isa<ReturnInst>(I)) {
    Function *F = I->getFunction();
    // All returns of a function share one type, so a second return is merged with the first, and a
    // failed merge is a conflict.
    auto [It, Inserted] = newReturnTypes.try_emplace(F, N);
    if (!Inserted) {
      Type *Merged = mergeTypes(It->second, N);
      if (!Merged) {
        conflict = V;
        return false;
      }
      It->second = Merged;
    }
    return true;
  }
  if (auto *SI = dyn_cast<StoreInst>(I)) {
    auto *Slot = dyn_cast<AllocaInst>(SI->getPointerOperand());
    // Only a pointer stored directly into an alloca is followed through memory. Using the value as
    // the address of a store, or storing it elsewhere, infers nothing.
    if (U.getOperandNo() != 0 || !N->isPointerTy() || !Slot)
      return true;
    // A slot holds one pointer type. Unlike values, slots are not merged: storing a device pointer
    // and a constant pointer into the same slot is a conflict.
    auto [It, Inserted] = newAllocaTypes.try_emplace(Slot, N);
    if (!Inserted && It->second != N) {
      conflict = Slot;
      return false;
    }
    // After ptr addrspace(1) is stored to the slot, every load straight from that slot yields ptr
    // addrspace(1) too.
    for (User *SlotUser : Slot->users())
      if (auto *LI = dyn_cast<LoadInst>(SlotUser))
        if (!setNewType(LI, N))
          return false;
    return true;
  }
  if (auto *Call = dyn_cast<CallInst>(I)) {
    auto *Callee =
        dyn_cast<Function>(Call->getCalledOperand()->stripPointerCasts());
    // The callee operand and operand bundles are uses of the call as well, but they match no
    // parameter. Extra variadic arguments are turned away by the check below.
    if (!Callee || !Call->isArgOperand(&U))
      return true;
    unsigned Pos = Call->getArgOperandNo(&U);
    if (Pos >= Callee->arg_size())
      return true;
    Type *Param = Callee->getFunctionType()->getParamType(Pos);
    if (Callee->isDeclaration()) {
      // Other declarations keep their signature, as they have no body in which to follow the new
      // type.
      if (!Callee->getName().starts_with("air.atomic.global."))
        return true;
      listFunction(Callee);
      if (N->isPointerTy() && Param->isPointerTy())
        return setNewType(Callee->getArg(Pos), N);
      return true;
    }
    // A parameter taken by value is not turned into a pointer. In the remaining cases the callee
    // is listed, so that it is rebuilt with its new signature.
    if (Param->isPointerTy() || !N->isPointerTy()) {
      listFunction(Callee);
      return setNewType(Callee->getArg(Pos), N);
    }
    return true;
  }
  Type *R = getUserResultType(I, U.getOperandNo(), N);
  if (R && R != I->getType())
    return setNewType(I, R);
  return true;
}

bool KernelPointerArgumentRewriter::propagateNewTypes() {
  visitedValues.clear();
  while (!worklist.empty()) {
    // Each value is handled once, unless setNewType widens its type and takes it out of the
    // visited set.
    Value *V = worklist.pop_back_val();
    if (!visitedValues.insert(V).second)
      continue;
    Type *N = newValueTypes.lookup(V);
    // Types also flow backwards. The operands of a phi, select, bitcast or insertion must agree
    // with its result, or the rebuilt instruction would mix address spaces.
    if (auto *I = dyn_cast<Instruction>(V)) {
      bool Ok = true;
      if (auto *Phi = dyn_cast<PHINode>(I)) {
        for (Value *In : Phi->incoming_values())
          Ok = Ok && setNewType(In, N);
      } else if (auto *Sel = dyn_cast<SelectInst>(I)) {
        Ok = setNewType(Sel->getTrueValue(), N) &&
             setNewType(Sel->getFalseValue(), N);
      } else if (isa<BitCastInst>(I)) {
        Ok = setNewType(I->getOperand(0), N);
      } else if (isa<InsertElementInst>(I)) {
        Ok = setNewType(I->getOperand(0), N);
      } else if (auto *IV = dyn_cast<InsertValueInst>(I)) {
        Ok = setNewType(IV->getAggregateOperand(), N);
        Value *Inserted = IV->getInsertedValueOperand();
        // An inserted value that already has an inferred type keeps it; otherwise the member type
        // of the aggregate is passed on to it.
        if (Ok && !newValueTypes.count(Inserted))
          if (Type *Member =
                  ExtractValueInst::getIndexedType(N, IV->getIndices()))
            Ok = setNewType(Inserted, Member);
      }
      if (!Ok)
        return false;
    }
    SmallVector<Use *> Uses;
    for (Use &U : V->uses())
      Uses.push_back(&U);
    for (Use *U : Uses)
      if (!propagateToUser(V, *U, N))
        return false;
  }
  return true;
}

// A kernel (ptr, i32, {ptr, i64}) ends up as (ptr addrspace(1), ptr addrspace(2), ptr
// addrspace(1)): buffers in device space, scalars read through a constant pointer, aggregates
// through a device pointer.
bool KernelPointerArgumentRewriter::classifyKernelArguments(Function &F) {
  LLVMContext &Ctx = F.getContext();
  std::optional<unsigned> SimdIndex =
      getDecimalFnAttr(F, "metal.thread_index_in_simdgroup_idx");
  for (Argument &A : F.args()) {
    Type *T = A.getType();
    if (T->isPointerTy()) {
      if (T->getPointerAddressSpace() == 0 &&
          !setNewType(&A, PointerType::get(Ctx, kDeviceSpace)))
        return false;
    } else if (T->isIntegerTy() || T->isFloatingPointTy()) {
      // An empty optional differs from every number, so without the attribute all scalars are
      // converted. The entry bypasses setNewType on purpose of the worklist: users go on working
      // with the loaded scalar and must not see a pointer type.
      if (SimdIndex != A.getArgNo())
        newValueTypes[&A] = PointerType::get(Ctx, kConstantSpace);
    } else if (isAggregate(T)) {
      // The argument becomes a pointer, but its users see the aggregate loaded through it. They
      // are therefore seeded one by one with the converted aggregate type, and the argument is not
      // queued.
      newValueTypes.try_emplace(&A, PointerType::get(Ctx, kDeviceSpace));
      Type *Converted = convertGenericPointers(T, kDeviceSpace);
      if (Converted == T)
        continue;
      SmallVector<Use *> Uses;
      for (Use &U : A.uses())
        Uses.push_back(&U);
      for (Use *U : Uses) {
        auto *I = dyn_cast<Instruction>(U->getUser());
        if (!I)
          continue;
        if (auto *Call = dyn_cast<CallInst>(I)) {
          auto *Callee = dyn_cast<Function>(Call->getCalledOperand());
          if (Callee && !Callee->isDeclaration() && Call->isArgOperand(U) &&
              Call->getArgOperandNo(U) < Callee->arg_size()) {
            // A callee that receives the aggregate still takes it by value, now with converted
            // pointers inside.
            if (!setNewType(Callee->getArg(Call->getArgOperandNo(U)),
                            Converted))
              return false;
            listFunction(Callee);
          }
          continue;
        }
        Type *R = getUserResultType(I, U->getOperandNo(), Converted);
        if (R && R != I->getType() && !setNewType(I, R))
          return false;
      }
    } else if (hasGenericPointer(T)) {
      if (!setNewType(&A, convertGenericPointers(T, kDeviceSpace)))
        return false;
    }
  }
  return true;
}

bool KernelPointerArgumentRewriter::analyze() {
  for (Function &F : module) {
    if (!isMetalKernel(F))
      continue;
    listFunction(&F);
    if (!classifyKernelArguments(F))
      return false;
  }

  // A load through a pointer that is in device space from the start is not reached by propagation,
  // because its operand never changes type. Such loads are seeded here.
  for (Function *F : listedFunctions()) {
    if (F->isDeclaration())
      continue;
    for (Instruction &I : instructions(*F)) {
      auto *LI = dyn_cast<LoadInst>(&I);
      if (!LI || LI->getPointerOperandType() !=
                     PointerType::get(F->getContext(), kDeviceSpace))
        continue;
      Type *Converted = convertGenericPointers(LI->getType(), kDeviceSpace);
      if (Converted != LI->getType() && !setNewType(LI, Converted))
        return false;
    }
  }
  if (!propagateNewTypes())
    return false;

  // Aggregates stored to a slot without pointers and loaded back with
  // generic pointers: the loads see the device pointers that were stored.
  bool Changed = false;
  // A copy of the list, so that walking it does not depend on the original staying unchanged.
  SmallVector<Function *> Listed(listedFunctions());
  for (Function *F : Listed) {
    if (F->isDeclaration())
      continue;
    const DataLayout &DL = F->getDataLayout();
    for (Instruction &I : instructions(*F)) {
      auto *Slot = dyn_cast<AllocaInst>(&I);
      if (!Slot)
        continue;
      SmallVector<LoadInst *> Loads;
      std::optional<TypeSize> RefSize;
      bool Scalable = false;
      for (User *U : Slot->users()) {
        if (auto *LI = dyn_cast<LoadInst>(U)) {
          if (isAggregate(LI->getType()) && hasGenericPointer(LI->getType()))
            Loads.push_back(LI);
        } else if (auto *SI = dyn_cast<StoreInst>(U)) {
          Type *Stored = SI->getValueOperand()->getType();
          if (!isAggregate(Stored) || hasGenericPointer(Stored))
            continue;
          TypeSize Size = DL.getTypeAllocSize(Stored);
          // A scalable size is not known at compile time and cannot be compared, so the whole slot
          // is skipped.
          if (Size.isScalable()) {
            Scalable = true;
            break;
          }
          // With several such stores, the size of the last one visited is the reference.
          RefSize = Size;
        }
      }
      if (Scalable || !RefSize)
        continue;
      for (LoadInst *LI : Loads) {
        TypeSize Size = DL.getTypeAllocSize(LI->getType());
        // Equal size is the sign that a load reads back what was stored. With 64-bit pointers,
        // storing {i64, i64} and loading {ptr, i64} are both 16 bytes, so the load becomes {ptr
        // addrspace(1), i64}. A load of 24 bytes would be left alone.
        if (Size.isScalable() || Size != *RefSize)
          continue;
        Type *Converted = convertGenericPointers(LI->getType(), kDeviceSpace);
        if (Converted == LI->getType())
          continue;
        if (!setNewType(LI, Converted))
          return false;
        Changed = true;
      }
    }
  }
  // The loads just retyped have users of their own, so the propagation runs once more.
  if (Changed && !propagateNewTypes())
    return false;
  // False at this point means that there is nothing to rebuild, not that types clashed.
  return !listedFunctions().empty();
}

} // namespace V::ZADO
