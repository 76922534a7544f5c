//===- AIRValueEnumerator.cpp - Numbering of a module for AIR ------------===//
//
// The orders and tie-breaks here are the bitcode reader's expectations:
// types after what they contain, constants after their operands, metadata
// in post-order with distinct nodes held back until the uniqued subgraph
// that reaches them is done, and function-local items numbered after the
// module's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIRValueEnumerator.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/DebugProgramInstruction.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Operator.h"
#include "llvm/IR/ValueSymbolTable.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <tuple>

using namespace llvm;

namespace V::ZADO {

// Numbers a module's types, values, attributes, comdats and metadata so that the writer can refer
// to them by small integers. The constructor numbers the module's items and sets each function's
// metadata aside. For one function at a time, incorporateFunction appends its items to the same
// tables and purgeFunction cuts them off again, so the two calls must alternate. The maps hold a
// number plus one, so that zero in a fresh entry means not yet numbered. Type, value and metadata
// queries take the one off; attribute queries keep it and use 0 for none.
AIRValueEnumerator::AIRValueEnumerator(const Module &M,
                                       bool ShouldPreserveUseListOrder)
    : ShouldPreserveUseListOrder(ShouldPreserveUseListOrder) {
  // Every opaque pointer is written as a pointer to `{}`: it is type 0.
  EnumerateType(StructType::get(M.getContext(), {}, /*isPacked=*/false));

  // The global values are all numbered before any initializer is visited. They keep these numbers,
  // since the later sorting begins at FirstConstant.
  for (const GlobalVariable &GV : M.globals()) {
    EnumerateValue(&GV);
    EnumerateType(GV.getValueType());
  }
  for (const Function &F : M) {
    EnumerateValue(&F);
    EnumerateType(F.getValueType());
    EnumerateAttributes(F.getAttributes());
  }
  for (const GlobalAlias &GA : M.aliases()) {
    EnumerateValue(&GA);
    EnumerateType(GA.getValueType());
  }
  for (const GlobalIFunc &GIF : M.ifuncs()) {
    EnumerateValue(&GIF);
    EnumerateType(GIF.getValueType());
  }

  unsigned FirstConstant = Values.size();

  for (const GlobalVariable &GV : M.globals()) {
    if (GV.hasInitializer())
      EnumerateValue(GV.getInitializer());
    if (GV.hasAttributes())
      EnumerateAttributes(
          GV.getAttributesAsList(AttributeList::FunctionIndex));
  }
  for (const GlobalAlias &GA : M.aliases())
    EnumerateValue(GA.getAliasee());
  for (const GlobalIFunc &GIF : M.ifuncs())
    EnumerateValue(GIF.getResolver());
  // A function's operands are its personality routine, prefix data and prologue data, where it has
  // them.
  for (const Function &F : M)
    for (const Use &U : F.operands())
      EnumerateValue(U.get());

  EnumerateType(Type::getMetadataTy(M.getContext()));

  for (const auto &Entry : M.getValueSymbolTable())
    EnumerateValue(Entry.getValue());
  for (const NamedMDNode &NMD : M.named_metadata())
    for (const MDNode *N : NMD.operands())
      EnumerateMetadata(nullptr, N);

  SmallVector<std::pair<unsigned, MDNode *>, 8> Attached;
  for (const GlobalVariable &GV : M.globals()) {
    Attached.clear();
    GV.getAllMetadata(Attached);
    for (const auto &I : Attached)
      EnumerateMetadata(nullptr, I.second);
  }

  for (const Function &F : M) {
    for (const Argument &A : F.args())
      EnumerateType(A.getType());
    Attached.clear();
    F.getAllMetadata(Attached);
    // A declaration has no body that could hold function metadata, so its attachments are numbered
    // at module level.
    for (const auto &I : Attached)
      EnumerateMetadata(F.isDeclaration() ? nullptr : &F, I.second);

    for (const BasicBlock &BB : F)
      for (const Instruction &I : BB) {
        for (const Use &Op : I.operands()) {
          auto *MD = dyn_cast<MetadataAsValue>(&Op);
          if (!MD) {
            // Only types are numbered here. A constant used in a body gets its value number when
            // its function is incorporated.
            EnumerateOperandType(Op);
            continue;
          }
          // Local metadata is numbered when the function is incorporated;
          // constants of an argument list are numbered now.
          if (isa<LocalAsMetadata>(MD->getMetadata()))
            continue;
          if (auto *AL = dyn_cast<DIArgList>(MD->getMetadata())) {
            for (auto *VAM : AL->getArgs())
              if (isa<ConstantAsMetadata>(VAM))
                EnumerateMetadata(&F, VAM);
            continue;
          }
          EnumerateMetadata(&F, MD->getMetadata());
        }
        // The mask is not an operand of the instruction, so the operand loop above does not reach
        // its type.
        if (auto *SVI = dyn_cast<ShuffleVectorInst>(&I))
          EnumerateType(SVI->getShuffleMaskForBitcode()->getType());
        // An opaque pointer does not tell what it points to, so the source element type, like the
        // allocated type and the callee's function type below, has to be numbered explicitly.
        if (auto *GEP = dyn_cast<GetElementPtrInst>(&I))
          EnumerateType(GEP->getSourceElementType());
        if (auto *AI = dyn_cast<AllocaInst>(&I))
          EnumerateType(AI->getAllocatedType());
        EnumerateType(I.getType());
        if (const auto *Call = dyn_cast<CallBase>(&I)) {
          EnumerateAttributes(Call->getAttributes());
          EnumerateType(Call->getFunctionType());
        }

        Attached.clear();
        I.getAllMetadataOtherThanDebugLoc(Attached);
        for (const auto &MD : Attached)
          EnumerateMetadata(&F, MD.second);
        // The location itself has a record of its own; its operands do not.
        if (DILocation *L = I.getDebugLoc())
          for (const Metadata *Op : L->operands())
            EnumerateMetadata(&F, Op);
      }
  }

  // Constants wrapped in metadata were also added to Values, so sorting has to wait until the
  // metadata walks are done.
  OptimizeConstants(FirstConstant, Values.size());
  organizeMetadata();
}

//===----------------------------------------------------------------------===//
// Types, values and attributes
//===----------------------------------------------------------------------===//

void AIRValueEnumerator::EnumerateType(Type *Ty) {
  // Recursion below can grow TypeMap and move its entries, so this pointer is good only up to the
  // loop and is fetched again after it.
  unsigned *TypeID = &TypeMap[Ty];
  if (*TypeID)
    return;
  // An identified structure may be referred to before its own entry, which
  // breaks recursion through it.
  if (auto *STy = dyn_cast<StructType>(Ty))
    if (!STy->isLiteral())
      *TypeID = ~0U;
  for (Type *SubTy : Ty->subtypes())
    EnumerateType(SubTy);
  TypeID = &TypeMap[Ty];
  // A type can be numbered by the recursion it started. Take a pointer to %S where %S holds that
  // same pointer: the inner visit stops at the mark on %S and numbers the pointer first, so the
  // outer visit must not add it twice.
  if (*TypeID && *TypeID != ~0U)
    return;
  Types.push_back(Ty);
  *TypeID = Types.size();
}

void AIRValueEnumerator::EnumerateValue(const Value *V) {
  unsigned &ValueID = ValueMap[V];
  if (ValueID) {
    // The second member counts uses; OptimizeConstants puts the constants used most first within a
    // type.
    Values[ValueID - 1].second++;
    return;
  }
  if (auto *GO = dyn_cast<GlobalObject>(V))
    if (const Comdat *C = GO->getComdat())
      Comdats.insert(C);
  EnumerateType(V->getType());

  if (auto *C = dyn_cast<Constant>(V)) {
    // Global values are left out because their operands are numbered by the constructor, after all
    // global values have their numbers.
    if (!isa<GlobalValue>(C) && C->getNumOperands()) {
      // Operands first, so that the reader meets few forward references.
      for (const Use &U : C->operands())
        if (!isa<BasicBlock>(U))
          EnumerateValue(U);
      if (auto *CE = dyn_cast<ConstantExpr>(C)) {
        // The mask and the source element type are not among the operands of the expression, so
        // the loop above has missed them.
        if (CE->getOpcode() == Instruction::ShuffleVector)
          EnumerateValue(CE->getShuffleMaskForBitcode());
        if (auto *GEP = dyn_cast<GEPOperator>(CE))
          EnumerateType(GEP->getSourceElementType());
      }
      // The reference above may dangle after the recursion.
      Values.push_back(std::make_pair(V, 1U));
      ValueMap[V] = Values.size();
      return;
    }
  }
  Values.push_back(std::make_pair(V, 1U));
  // This path has put nothing else into ValueMap since the reference was taken, so it still points
  // to the entry.
  ValueID = Values.size();
}

void AIRValueEnumerator::EnumerateOperandType(const Value *V) {
  EnumerateType(V->getType());
  auto *C = dyn_cast<Constant>(V);
  // A constant that already has a value number had its type and those of its operands numbered
  // along with it, so the walk can stop.
  if (!C || ValueMap.count(C))
    return;
  for (const Value *Op : C->operands())
    if (!isa<BasicBlock>(Op))
      EnumerateOperandType(Op);
  if (auto *CE = dyn_cast<ConstantExpr>(C)) {
    if (CE->getOpcode() == Instruction::ShuffleVector)
      EnumerateOperandType(CE->getShuffleMaskForBitcode());
    if (CE->getOpcode() == Instruction::GetElementPtr)
      EnumerateType(cast<GEPOperator>(CE)->getSourceElementType());
  }
}

void AIRValueEnumerator::EnumerateAttributes(AttributeList PAL) {
  if (PAL.isEmpty())
    return;
  unsigned &Entry = AttributeListMap[PAL];
  if (Entry == 0) {
    AttributeLists.push_back(PAL);
    Entry = AttributeLists.size();
  }
  for (unsigned I : PAL.indexes()) {
    AttributeSet AS = PAL.getAttributes(I);
    if (!AS.hasAttributes())
      continue;
    // The key includes the index, so equal attributes on the return value and on a parameter get
    // separate groups, each with its own number.
    IndexAndAttrSet Pair = {I, AS};
    unsigned &GroupEntry = AttributeGroupMap[Pair];
    if (GroupEntry)
      continue;
    AttributeGroups.push_back(Pair);
    GroupEntry = AttributeGroups.size();
    for (Attribute Attr : AS)
      if (Attr.isTypeAttribute())
        EnumerateType(Attr.getValueAsType());
  }
}

void AIRValueEnumerator::OptimizeConstants(unsigned CstStart, unsigned CstEnd) {
  if (CstStart == CstEnd || CstStart + 1 == CstEnd)
    return;
  // Sorting would change the order in which a reader meets the uses, and a preserved use-list
  // order depends on that order.
  if (ShouldPreserveUseListOrder)
    return;
  // Sorts by type number, then by falling use count. With float as type 4 and i32 as type 5, the
  // constants i32 7 (one use), float 1.0 (three uses) and i32 3 (two uses) become float 1.0, i32
  // 3, i32 7. The stable sort keeps ties in their first order, so the output does not vary.
  std::stable_sort(Values.begin() + CstStart, Values.begin() + CstEnd,
                   [this](const std::pair<const Value *, unsigned> &LHS,
                          const std::pair<const Value *, unsigned> &RHS) {
                     if (LHS.first->getType() != RHS.first->getType())
                       return getTypeID(LHS.first->getType()) <
                              getTypeID(RHS.first->getType());
                     return LHS.second > RHS.second;
                   });
  // Integers and integer vectors move to the front, so that structure indices come before the
  // address expressions that use them. The example above ends as i32 3, i32 7, float 1.0.
  std::stable_partition(Values.begin() + CstStart, Values.begin() + CstEnd,
                        [](const std::pair<const Value *, unsigned> &V) {
                          return V.first->getType()->isIntOrIntVectorTy();
                        });
  // The values have moved, so their map entries are rewritten as position plus one.
  for (; CstStart != CstEnd; ++CstStart)
    ValueMap[Values[CstStart].first] = CstStart + 1;
}

//===----------------------------------------------------------------------===//
// Metadata
//===----------------------------------------------------------------------===//

unsigned AIRValueEnumerator::getMetadataFunctionID(const Function *F) const {
  // The tag is the value number plus one, which leaves 0 for the module: the function with value
  // number 2 has tag 3.
  return F ? getValueID(F) + 1 : 0;
}

void AIRValueEnumerator::EnumerateMetadata(const Function *F,
                                           const Metadata *MD) {
  EnumerateMetadata(getMetadataFunctionID(F), MD);
}

// Walks the operands depth first with an explicit stack and numbers a node once its operands are
// done. Take a uniqued node U whose operands are a string S, a distinct node D and a uniqued leaf
// V. S is numbered on sight, D is held back, V is finished, then U, and D comes last.
void AIRValueEnumerator::EnumerateMetadata(unsigned F, const Metadata *MD) {
  SmallVector<const MDNode *, 32> DelayedDistinctNodes;
  SmallVector<std::pair<const MDNode *, MDNode::op_iterator>, 32> Worklist;
  if (const MDNode *N = enumerateMetadataImpl(F, MD))
    Worklist.push_back(std::make_pair(N, N->op_begin()));

  while (!Worklist.empty()) {
    const MDNode *N = Worklist.back().first;
    MDNode::op_iterator I = std::find_if(
        Worklist.back().second, N->op_end(),
        [&](const Metadata *Op) { return enumerateMetadataImpl(F, Op); });
    if (I != N->op_end()) {
      auto *Op = cast<MDNode>(*I);
      // The position after this operand is saved, so the search resumes there when the node is on
      // top of the stack again.
      Worklist.back().second = ++I;
      if (Op->isDistinct() && !N->isDistinct())
        DelayedDistinctNodes.push_back(Op);
      else
        Worklist.push_back(std::make_pair(Op, Op->op_begin()));
      continue;
    }
    Worklist.pop_back();
    MDs.push_back(N);
    MetadataMap[N].ID = MDs.size();
    // The uniqued subgraph is complete when the stack is empty or a distinct node is on top; only
    // then are the held-back nodes walked.
    if (Worklist.empty() || Worklist.back().first->isDistinct()) {
      for (const MDNode *D : DelayedDistinctNodes)
        Worklist.push_back(std::make_pair(D, D->op_begin()));
      DelayedDistinctNodes.clear();
    }
  }
}

const MDNode *AIRValueEnumerator::enumerateMetadataImpl(unsigned F,
                                                        const Metadata *MD) {
  if (!MD)
    return nullptr;
  // The entry is made before the node has a number and so also marks it as visited, which ends
  // cycles.
  auto Insertion = MetadataMap.insert(std::make_pair(MD, MDIndex(F)));
  MDIndex &Entry = Insertion.first->second;
  if (!Insertion.second) {
    // Metadata that a second function reaches cannot stay in the first function's block, so it
    // moves to module level.
    if (Entry.hasDifferentFunction(F))
      dropFunctionFromMetadata(*Insertion.first);
    return nullptr;
  }
  // A node is returned without a number; the caller assigns one after the node's operands. Other
  // metadata has no operands to wait for and is numbered at once.
  if (auto *N = dyn_cast<MDNode>(MD))
    return N;
  MDs.push_back(MD);
  Entry.ID = MDs.size();
  if (auto *C = dyn_cast<ConstantAsMetadata>(MD))
    EnumerateValue(C->getValue());
  return nullptr;
}

// Moves the metadata to module level together with what it reaches, since module metadata must not
// refer to a function's metadata. Entries already at module level are not followed, which also
// ends cycles.
void AIRValueEnumerator::dropFunctionFromMetadata(
    MetadataMapType::value_type &FirstMD) {
  SmallVector<const MDNode *, 64> Worklist;
  auto Push = [&Worklist](MetadataMapType::value_type &MD) {
    auto &Entry = MD.second;
    if (!Entry.F)
      return;
    Entry.F = 0;
    if (Entry.ID)
      if (auto *N = dyn_cast<MDNode>(MD.first))
        Worklist.push_back(N);
  };
  Push(FirstMD);
  while (!Worklist.empty())
    for (const Metadata *Op : Worklist.pop_back_val()->operands()) {
      if (!Op)
        continue;
      auto It = MetadataMap.find(Op);
      if (It != MetadataMap.end())
        Push(*It);
    }
}

// Ranks the kinds within one block. Strings come first because they are counted and written as a
// group, then other metadata that is not a node, then distinct nodes, and uniqued nodes last.
static unsigned getMetadataTypeOrder(const Metadata *MD) {
  if (isa<MDString>(MD))
    return 0;
  auto *N = dyn_cast<MDNode>(MD);
  if (!N)
    return 1;
  return N->isDistinct() ? 2 : 3;
}

void AIRValueEnumerator::organizeMetadata() {
  if (MDs.empty())
    return;
  SmallVector<MDIndex, 64> Order;
  Order.reserve(MetadataMap.size());
  for (const Metadata *MD : MDs)
    Order.push_back(MetadataMap.lookup(MD));
  // Tag 0 sorts lowest, so module metadata leads and each function's metadata forms one run. The
  // old number breaks ties and so keeps the post-order within a kind.
  llvm::sort(Order, [this](MDIndex LHS, MDIndex RHS) {
    return std::make_tuple(LHS.F, getMetadataTypeOrder(LHS.get(MDs)), LHS.ID) <
           std::make_tuple(RHS.F, getMetadataTypeOrder(RHS.get(MDs)), RHS.ID);
  });

  std::vector<const Metadata *> OldMDs;
  MDs.swap(OldMDs);
  MDs.reserve(OldMDs.size());
  for (unsigned I = 0, E = Order.size(); I != E && !Order[I].F; ++I) {
    auto *MD = Order[I].get(OldMDs);
    MDs.push_back(MD);
    MetadataMap[MD].ID = I + 1;
    if (isa<MDString>(MD))
      ++NumMDStrings;
  }
  if (MDs.size() == Order.size())
    return;

  MDRange R;
  FunctionMDs.reserve(OldMDs.size());
  unsigned PrevF = 0;
  // Each function's numbers continue from the module's count, as only one function is loaded at a
  // time. With 10 module entries and functions holding 2 and 3, FunctionMDs gets the ranges 0 to 2
  // and 2 to 5, while the map holds 11 and 12 for the first and 11 to 13 for the second.
  for (unsigned I = MDs.size(), E = Order.size(), ID = MDs.size(); I != E;
       ++I) {
    unsigned F = Order[I].F;
    if (!PrevF) {
      PrevF = F;
    } else if (PrevF != F) {
      R.Last = FunctionMDs.size();
      // The swap stores the finished range and leaves R with a fresh one, so the string count
      // starts again at zero.
      std::swap(R, FunctionMDInfo[PrevF]);
      R.First = FunctionMDs.size();
      ID = MDs.size();
      PrevF = F;
    }
    auto *MD = Order[I].get(OldMDs);
    FunctionMDs.push_back(MD);
    MetadataMap[MD].ID = ++ID;
    if (isa<MDString>(MD))
      ++R.NumStrings;
  }
  R.Last = FunctionMDs.size();
  FunctionMDInfo[PrevF] = R;
}

void AIRValueEnumerator::incorporateFunctionMetadata(const Function &F) {
  NumModuleMDs = MDs.size();
  auto R = FunctionMDInfo.lookup(getValueID(&F) + 1);
  // From here on the string count is the function's and no longer the module's, so the module's
  // count has to be read before the first function is incorporated.
  NumMDStrings = R.NumStrings;
  MDs.insert(MDs.end(), FunctionMDs.begin() + R.First,
             FunctionMDs.begin() + R.Last);
}

void AIRValueEnumerator::EnumerateFunctionLocalMetadata(
    unsigned F, const LocalAsMetadata *Local) {
  MDIndex &Index = MetadataMap[Local];
  if (Index.ID)
    return;
  MDs.push_back(Local);
  Index.F = F;
  Index.ID = MDs.size();
  // The value already has its number as an argument or instruction, because local metadata is
  // handled after the instructions.
  EnumerateValue(Local->getValue());
}

void AIRValueEnumerator::EnumerateFunctionLocalListMetadata(
    unsigned F, const DIArgList *ArgList) {
  MDIndex &Index = MetadataMap[ArgList];
  if (Index.ID)
    return;
  // Local arguments were numbered by the caller beforehand, so only the others are visited here
  // and the list comes after its arguments.
  for (ValueAsMetadata *VAM : ArgList->getArgs())
    if (!isa<LocalAsMetadata>(VAM))
      EnumerateMetadata(F, VAM);
  // The reference above may dangle after enumerating the arguments.
  MDIndex &Fresh = MetadataMap[ArgList];
  MDs.push_back(ArgList);
  Fresh.F = F;
  Fresh.ID = MDs.size();
}

//===----------------------------------------------------------------------===//
// Function incorporation
//===----------------------------------------------------------------------===//

void AIRValueEnumerator::incorporateFunction(const Function &F) {
  InstructionCount = 0;
  // The sizes of Values and MDs at this point are what purgeFunction cuts back to, so they must be
  // taken before anything is appended.
  NumModuleValues = Values.size();
  incorporateFunctionMetadata(F);

  for (const Argument &A : F.args()) {
    EnumerateValue(&A);
    if (A.hasAttribute(Attribute::ByVal))
      EnumerateType(A.getParamByValType());
    else if (A.hasAttribute(Attribute::StructRet))
      EnumerateType(A.getParamStructRetType());
    else if (A.hasAttribute(Attribute::ByRef))
      EnumerateType(A.getParamByRefType());
  }
  // Arguments, constants and instructions take consecutive ranges of Values. The two boundaries
  // are kept, and only the middle range is sorted.
  FirstFuncConstantID = Values.size();

  for (const BasicBlock &BB : F) {
    for (const Instruction &I : BB) {
      for (const Use &OI : I.operands())
        if ((isa<Constant>(OI) && !isa<GlobalValue>(OI)) || isa<InlineAsm>(OI))
          EnumerateValue(OI);
      if (auto *SVI = dyn_cast<ShuffleVectorInst>(&I))
        EnumerateValue(SVI->getShuffleMaskForBitcode());
      if (auto *SI = dyn_cast<SwitchInst>(&I))
        for (auto Case : SI->cases())
          EnumerateValue(Case.getCaseValue());
    }
    BasicBlocks.push_back(&BB);
    // Blocks share ValueMap with the values but are numbered from their own list, so getValueID on
    // a block gives its position in the function.
    ValueMap[&BB] = BasicBlocks.size();
  }

  OptimizeConstants(FirstFuncConstantID, Values.size());
  EnumerateAttributes(F.getAttributes());
  // Constants must be complete and sorted by now, because instruction numbers start right after
  // them.
  FirstInstID = Values.size();

  SmallVector<LocalAsMetadata *, 8> FnLocalMDVector;
  SmallVector<DIArgList *, 8> ArgListMDVector;
  // Local metadata is only collected during the walk: it may name an instruction that comes later
  // and has no number yet.
  auto AddFnLocalMetadata = [&](Metadata *MD) {
    if (!MD)
      return;
    if (auto *Local = dyn_cast<LocalAsMetadata>(MD)) {
      FnLocalMDVector.push_back(Local);
    } else if (auto *ArgList = dyn_cast<DIArgList>(MD)) {
      ArgListMDVector.push_back(ArgList);
      for (ValueAsMetadata *VMD : ArgList->getArgs())
        if (auto *Local = dyn_cast<LocalAsMetadata>(VMD))
          FnLocalMDVector.push_back(Local);
    }
  };
  for (const BasicBlock &BB : F)
    for (const Instruction &I : BB) {
      for (const Use &OI : I.operands())
        if (auto *MD = dyn_cast<MetadataAsValue>(&OI))
          AddFnLocalMetadata(MD->getMetadata());
      for (DbgVariableRecord &DVR : filterDbgVars(I.getDbgRecordRange())) {
        AddFnLocalMetadata(DVR.getRawLocation());
        if (DVR.isDbgAssign())
          AddFnLocalMetadata(DVR.getRawAddress());
      }
      // Instructions without a result take no value number, so value numbers and instruction
      // positions drift apart.
      if (!I.getType()->isVoidTy())
        EnumerateValue(&I);
    }

  unsigned Tag = getMetadataFunctionID(&F);
  // Single local values go before the argument lists, whose records refer to them by number.
  for (const LocalAsMetadata *Local : FnLocalMDVector)
    EnumerateFunctionLocalMetadata(Tag, Local);
  for (const DIArgList *ArgList : ArgListMDVector)
    EnumerateFunctionLocalListMetadata(Tag, ArgList);
}

// Undoes incorporateFunction by erasing the map entries before the vectors are cut, since the
// vectors say what to erase. The function's own metadata loses its numbers here too, so a function
// can be incorporated only once.
void AIRValueEnumerator::purgeFunction() {
  for (unsigned I = NumModuleValues, E = Values.size(); I != E; ++I)
    ValueMap.erase(Values[I].first);
  for (const Metadata *MD : llvm::drop_begin(MDs, NumModuleMDs))
    MetadataMap.erase(MD);
  for (const BasicBlock *BB : BasicBlocks)
    ValueMap.erase(BB);
  Values.resize(NumModuleValues);
  MDs.resize(NumModuleMDs);
  BasicBlocks.clear();
  NumMDStrings = 0;
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

unsigned AIRValueEnumerator::getTypeID(Type *T) const {
  auto It = TypeMap.find(T);
  assert(It != TypeMap.end() && "type was not numbered");
  return It->second - 1;
}

Type *AIRValueEnumerator::lookupValueType(const Value *V) const {
  return V->getType();
}

unsigned AIRValueEnumerator::getValueID(const Value *V) const {
  // Metadata used as an operand has no entry in ValueMap; its metadata number is returned instead.
  if (auto *MD = dyn_cast<MetadataAsValue>(V))
    return getMetadataID(MD->getMetadata());
  auto It = ValueMap.find(V);
  assert(It != ValueMap.end() && "value was not numbered");
  return It->second - 1;
}

unsigned AIRValueEnumerator::getMetadataID(const Metadata *MD) const {
  return getMetadataOrNullID(MD) - 1;
}

unsigned AIRValueEnumerator::getAttributeListID(AttributeList PAL) const {
  // Zero means no attributes, so the stored number, which starts at 1, is returned without taking
  // one off.
  if (PAL.isEmpty())
    return 0;
  return AttributeListMap.lookup(PAL);
}

unsigned AIRValueEnumerator::getAttributeGroupID(IndexAndAttrSet Group) const {
  if (!Group.second.hasAttributes())
    return 0;
  return AttributeGroupMap.lookup(Group);
}

unsigned AIRValueEnumerator::getComdatID(const Comdat *C) const {
  // Comdat numbers start at 1, and 0 is returned for one that was not collected.
  return Comdats.idFor(C);
}

unsigned AIRValueEnumerator::getGlobalBasicBlockID(const BasicBlock *BB) const {
  // The first query for a block numbers all blocks of its function, and later queries read the
  // stored numbers. The insertions can move the entries, so the result is looked up again at the
  // end and not read through this reference.
  unsigned &Idx = GlobalBasicBlockIDs[BB];
  if (Idx)
    return Idx - 1;
  unsigned Counter = 0;
  for (const BasicBlock &B : *BB->getParent())
    GlobalBasicBlockIDs[&B] = ++Counter;
  return GlobalBasicBlockIDs[BB] - 1;
}

void AIRValueEnumerator::setInstructionID(const Instruction *I) {
  // The count restarts at zero with each incorporated function, so these numbers are unique only
  // within one function.
  InstructionMap[I] = InstructionCount++;
}

unsigned AIRValueEnumerator::getInstructionID(const Instruction *I) const {
  // An instruction without a number also reads as 0, so setInstructionID has to come first.
  return InstructionMap.lookup(I);
}

unsigned AIRValueEnumerator::computeBitsRequiredForTypeIndices() const {
  // The added one keeps the width above zero: a single type gives 1 bit, not 0. Eight types give 4
  // bits.
  return Log2_32_Ceil(Types.size() + 1);
}

} // namespace V::ZADO
