//===- SplitAggregateAccesses.cpp - Scalar accesses for -O0 selection -----===//
//
// Each member access keeps the original's place, so the order of memory
// accesses is unchanged, and an alignment that the original's and the
// member's offset both allow. A store of an aggregate leaves its padding
// undefined; the member stores leave it as it was, which refines that.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/SplitAggregateAccesses.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DataLayout.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/ValueHandle.h"
#include "llvm/Pass.h"
#include "llvm/Transforms/Utils/Local.h"

using namespace llvm;

namespace {

/// Aggregates with more scalar members than this are left whole: their
/// accesses are rare and one access per member would outgrow the fallback.
constexpr size_t kMaxMembers = 64;

using MemberPath = SmallVector<unsigned, 4>;

/// The index paths of the scalar members of \p type, in layout order; false
/// when there are more than kMaxMembers.
bool collectMemberPaths(Type *type, MemberPath &path,
                        SmallVectorImpl<MemberPath> &members) {
  auto visitElements = [&](unsigned count, auto elementType) {
    for (unsigned index = 0; index < count; ++index) {
      path.push_back(index);
      if (!collectMemberPaths(elementType(index), path, members))
        return false;
      path.pop_back();
    }
    return true;
  };
  if (auto *structType = dyn_cast<StructType>(type))
    return visitElements(structType->getNumElements(), [&](unsigned index) {
      return structType->getElementType(index);
    });
  if (auto *arrayType = dyn_cast<ArrayType>(type)) {
    if (arrayType->getNumElements() > kMaxMembers)
      return false;
    return visitElements(arrayType->getNumElements(),
                         [&](unsigned) { return arrayType->getElementType(); });
  }
  if (members.size() == kMaxMembers)
    return false;
  members.push_back(path);
  return true;
}

/// The scalar at \p path in the aggregate \p value, when insertvalue
/// instructions and constants give it; null otherwise.
Value *findMember(Value *value, ArrayRef<unsigned> path) {
  while (!path.empty()) {
    if (auto *insert = dyn_cast<InsertValueInst>(value)) {
      ArrayRef<unsigned> indices = insert->getIndices();
      if (indices.size() <= path.size() &&
          path.take_front(indices.size()) == indices) {
        value = insert->getInsertedValueOperand();
        path = path.drop_front(indices.size());
      } else if (indices.size() > path.size() &&
                 indices.take_front(path.size()) == path) {
        return nullptr;
      } else {
        value = insert->getAggregateOperand();
      }
      continue;
    }
    auto *constant = dyn_cast<Constant>(value);
    if (!constant)
      return nullptr;
    value = constant->getAggregateElement(path.front());
    if (!value)
      return nullptr;
    path = path.drop_front();
  }
  return value;
}

bool isPlainAccess(Instruction &access) {
  return !access.hasMetadataOtherThanDebugLoc() &&
         (isa<LoadInst>(access) ? cast<LoadInst>(access).isSimple()
                                : cast<StoreInst>(access).isSimple());
}

/// The address of the member at \p path of the \p type at \p base, and the
/// alignment that an access there may claim.
std::pair<Value *, Align> memberAddress(IRBuilder<> &builder, Type *type,
                                        Value *base, Align baseAlign,
                                        ArrayRef<unsigned> path) {
  SmallVector<Value *, 5> indices = {builder.getInt32(0)};
  for (unsigned index : path)
    indices.push_back(builder.getInt32(index));
  const DataLayout &layout = builder.GetInsertBlock()->getDataLayout();
  uint64_t offset = layout.getIndexedOffsetInType(type, indices);
  return {builder.CreateInBoundsGEP(type, base, indices),
          commonAlignment(baseAlign, offset)};
}

bool splitStore(StoreInst &store) {
  Value *value = store.getValueOperand();
  Type *type = value->getType();
  if (!type->isAggregateType() || !isPlainAccess(store))
    return false;
  MemberPath path;
  SmallVector<MemberPath> paths;
  if (!collectMemberPaths(type, path, paths))
    return false;
  SmallVector<Value *> members;
  for (const MemberPath &memberPath : paths) {
    Value *member = findMember(value, memberPath);
    if (!member)
      return false;
    members.push_back(member);
  }
  IRBuilder<> builder(&store);
  for (auto [memberPath, member] : llvm::zip(paths, members)) {
    auto [address, align] = memberAddress(builder, type, store.getPointerOperand(),
                                          store.getAlign(), memberPath);
    builder.CreateAlignedStore(member, address, align);
  }
  store.eraseFromParent();
  RecursivelyDeleteTriviallyDeadInstructions(value);
  return true;
}

bool splitLoad(LoadInst &load) {
  Type *type = load.getType();
  if (!type->isAggregateType() || !isPlainAccess(load) || load.use_empty())
    return false;
  SmallVector<ExtractValueInst *> extracts;
  for (User *user : load.users()) {
    auto *extract = dyn_cast<ExtractValueInst>(user);
    if (!extract || extract->getType()->isAggregateType())
      return false;
    extracts.push_back(extract);
  }
  IRBuilder<> builder(&load);
  for (ExtractValueInst *extract : extracts) {
    auto [address, align] = memberAddress(builder, type, load.getPointerOperand(),
                                          load.getAlign(), extract->getIndices());
    LoadInst *member = builder.CreateAlignedLoad(extract->getType(), address, align);
    member->takeName(extract);
    extract->replaceAllUsesWith(member);
    extract->eraseFromParent();
  }
  load.eraseFromParent();
  return true;
}

class SplitAggregateAccessesPass : public FunctionPass {
public:
  static char ID;
  SplitAggregateAccessesPass() : FunctionPass(ID) {}

  StringRef getPassName() const override { return "Split aggregate accesses"; }
  void getAnalysisUsage(AnalysisUsage &usage) const override {
    usage.setPreservesCFG();
  }
  bool runOnFunction(Function &function) override {
    return V::ZADO::splitAggregateAccesses(function);
  }
};

char SplitAggregateAccessesPass::ID = 0;

} // namespace

bool V::ZADO::splitAggregateAccesses(Function &function) {
  // Splitting erases what went dead with an access, possibly another access
  // of the list, and a load's extractions: the list is taken first and
  // watched.
  SmallVector<WeakVH> accesses;
  for (BasicBlock &block : function)
    for (Instruction &instruction : block)
      if (isa<LoadInst, StoreInst>(instruction) &&
          getLoadStoreType(&instruction)->isAggregateType())
        accesses.emplace_back(&instruction);
  bool changed = false;
  for (WeakVH &access : accesses) {
    if (auto *store = dyn_cast_or_null<StoreInst>(access))
      changed |= splitStore(*store);
    else if (auto *load = dyn_cast_or_null<LoadInst>(access))
      changed |= splitLoad(*load);
  }
  return changed;
}

FunctionPass *V::ZADO::createSplitAggregateAccessesPass() {
  return new SplitAggregateAccessesPass();
}
