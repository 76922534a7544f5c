//===- StackReuse.cpp - Elision of redundant stack values ------------------===//
//
// After inlining, a function is full of local copies: a value is loaded
// whole from one stack slot and stored into another, which is then only
// read. Each stack slot gets a content key (the value last stored whole into
// it, or a fresh number when nothing else can share its contents); a load
// from a slot whose key another dominating slot also holds reads that slot
// instead, and a slot left without loads is erased with its stores. Large
// constant arrays copied into a slot that is never written otherwise become
// global constants.
//
// Regions of operations that are not control-flow nodes may run any number
// of times, or elsewhere: each is optimised on its own, and a slot used
// inside one from outside is left alone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/support/cli/TuningOptions.h"
#include "ZADO/transforms/PassStatistic.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Dominance.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

namespace V::ZADO {
#define GEN_PASS_DEF_STACKREUSE
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

bool isDerivedPointerOp(Operation *op) {
  return llvm::isa<POP::ArrayGEPOp, StructGEPOp, POP::OffsetOp,
                   POP::PointerBitcastOp>(op);
}

bool isLifetimeMarker(Operation *op) {
  return llvm::isa<POP::StackAllocLifetimeStartOp,
                   POP::StackAllocLifetimeEndOp>(op);
}

bool isControlFlowNode(Operation *op) {
  return llvm::isa<V::HLCF::ControlFlowNode>(op);
}

/// What a slot holds: the value last stored into it whole, a number no other
/// slot shares, or nothing yet (a null value).
struct ContentKey {
  const void *value = nullptr;
  uint32_t number = 0;

  static ContentKey of(Value v) { return {v.getAsOpaquePointer(), 0}; }
  static ContentKey fresh(uint32_t n) { return {nullptr, n}; }
  bool operator==(const ContentKey &other) const {
    return value == other.value && number == other.number;
  }
};

/// State of one run on a function, shared by every scope region of it.
struct RunContext {
  DominanceInfo &dominance;
  V::TargetInfoAttr target;
  uint32_t numElided = 0;
  uint32_t numErased = 0;
  uint32_t numGlobalized = 0;
};

void processScope(Region &region, RunContext &context);

/// The slots of one scope region and what the walks learn about them.
class ScopeAnalysis {
public:
  ScopeAnalysis(Region &region, RunContext &context)
      : region(region), context(context) {}

  /// Finds the candidates; regions of other region operations are
  /// processed on their own on the way.
  void collectCandidates();
  /// Elides every candidate whose loads other slots can serve.
  void reuse();

  /// Each slot pointer (and pointer derived from one) to its slot.
  DenseMap<Value, Operation *> pointerTable;

private:
  void testCandidate(POP::StackAllocationOp allocation);
  bool isVisited(Operation *user) const;

  void resetContents();
  void walkBlock(Block &block, bool rewrite);
  void visitLoad(POP::LoadOp load, Operation *allocation, bool rewrite);
  void visitStore(POP::StoreOp store, Operation *allocation);
  void setKey(Operation *allocation, ContentKey key);
  ContentKey freshKey() { return ContentKey::fresh(++numberCounter); }
  Operation *chooseServer(Operation *allocation, Operation *load);
  bool lifetimeAllows(Operation *holder, Operation *current, Operation *load);
  void redirect(POP::LoadOp load, Operation *allocation, Operation *server);
  void eraseElided();

  Region &region;
  RunContext &context;
  SmallVector<Operation *> candidates;
  DenseMap<Operation *, SmallVector<Operation *, 2>> regionWrites;
  DenseMap<Operation *, ContentKey> contents;
  DenseMap<ContentKey, llvm::SetVector<Operation *>> holders;
  DenseMap<Operation *, ContentKey> loadRecords;
  llvm::MapVector<Operation *, SmallPtrSet<Operation *, 2>> replacements;
  uint32_t numberCounter = 0;
};

} // namespace

namespace llvm {
template <> struct DenseMapInfo<ContentKey> {
  static ContentKey getEmptyKey() {
    return {DenseMapInfo<const void *>::getEmptyKey(), 0};
  }
  static ContentKey getTombstoneKey() {
    return {DenseMapInfo<const void *>::getTombstoneKey(), 0};
  }
  static unsigned getHashValue(const ContentKey &key) {
    return detail::combineHashValue(
        DenseMapInfo<const void *>::getHashValue(key.value), key.number);
  }
  static bool isEqual(const ContentKey &a, const ContentKey &b) {
    return a == b;
  }
};
} // namespace llvm

namespace {

//===----------------------------------------------------------------------===//
// Candidates
//===----------------------------------------------------------------------===//

void ScopeAnalysis::collectCandidates() {
  for (Block &block : region) {
    for (Operation &top : block) {
      top.walk<WalkOrder::PreOrder>([&](Operation *op) {
        if (auto allocation = llvm::dyn_cast<POP::StackAllocationOp>(op)) {
          testCandidate(allocation);
          return WalkResult::advance();
        }
        if (op->getNumRegions() == 0 || isControlFlowNode(op))
          return WalkResult::advance();
        for (Region &nested : op->getRegions())
          processScope(nested, context);
        return WalkResult::skip();
      });
    }
  }
}

/// Whether the walks reach \p user: it lies in the first block of this
/// region or of a region of a control-flow node reached that way. A load or
/// store the walks never see could read a slot after it is erased, or change
/// it behind the analysis' back.
bool ScopeAnalysis::isVisited(Operation *user) const {
  Operation *op = user;
  while (op->getParentRegion() != &region) {
    if (!op->getParentRegion() ||
        op->getBlock() != &op->getParentRegion()->front())
      return false;
    op = op->getParentOp();
    if (!op || !isControlFlowNode(op))
      return false;
  }
  return op->getBlock() == &region.front();
}

void ScopeAnalysis::testCandidate(POP::StackAllocationOp allocation) {
  SmallVector<Operation *> worklist{allocation};
  llvm::SmallPtrSet<Operation *, 4> storeParents;
  bool accepted = true;
  while (!worklist.empty()) {
    Operation *def = worklist.pop_back_val();
    Value pointer = def->getResult(0);
    pointerTable.try_emplace(pointer, allocation);
    if (!accepted)
      continue;
    for (OpOperand &use : pointer.getUses()) {
      Operation *user = use.getOwner();
      if (auto store = llvm::dyn_cast<POP::StoreOp>(user)) {
        if (store.getValue() == pointer ||
            V::HLCF::crossesNonControlFlowRegion(def, user) ||
            !isVisited(user)) {
          accepted = false;
          break;
        }
        storeParents.insert(user->getParentOp());
      } else if (llvm::isa<POP::LoadOp>(user)) {
        if (V::HLCF::crossesNonControlFlowRegion(def, user) ||
            !isVisited(user)) {
          accepted = false;
          break;
        }
      } else if (isDerivedPointerOp(user) && use.getOperandNumber() == 0) {
        worklist.push_back(user);
      } else if (!isLifetimeMarker(user)) {
        accepted = false;
        break;
      }
    }
  }
  if (!accepted)
    return;
  candidates.push_back(allocation);
  Operation *scopeParent = allocation->getParentOp();
  llvm::SmallSetVector<Operation *, 4> writers;
  for (Operation *parent : storeParents)
    for (Operation *op = parent; op && op != scopeParent; op = op->getParentOp())
      writers.insert(op);
  for (Operation *writer : writers)
    regionWrites[writer].push_back(allocation);
}

//===----------------------------------------------------------------------===//
// Content walks
//===----------------------------------------------------------------------===//

void ScopeAnalysis::resetContents() {
  contents.clear();
  holders.clear();
  loadRecords.clear();
  numberCounter = 0;
  for (Operation *candidate : candidates) {
    contents[candidate] = ContentKey();
    holders[ContentKey()].insert(candidate);
  }
}

void ScopeAnalysis::setKey(Operation *allocation, ContentKey key) {
  ContentKey &current = contents[allocation];
  holders[current].remove(allocation);
  current = key;
  holders[key].insert(allocation);
}

void ScopeAnalysis::walkBlock(Block &block, bool rewrite) {
  for (Operation &op : llvm::make_early_inc_range(block)) {
    if (auto load = llvm::dyn_cast<POP::LoadOp>(op)) {
      Operation *allocation = pointerTable.lookup(load.getPtr());
      if (allocation && contents.count(allocation))
        visitLoad(load, allocation, rewrite);
      continue;
    }
    if (auto store = llvm::dyn_cast<POP::StoreOp>(op)) {
      Operation *allocation = pointerTable.lookup(store.getPtr());
      if (allocation && contents.count(allocation))
        visitStore(store, allocation);
      continue;
    }
    if (op.getNumRegions() == 0 || !isControlFlowNode(&op))
      continue;
    auto writes = regionWrites.find(&op);
    auto refresh = [&] {
      if (writes == regionWrites.end())
        return;
      for (Operation *written : writes->second)
        setKey(written, freshKey());
    };
    for (Region &nested : op.getRegions()) {
      refresh();
      if (!nested.empty())
        walkBlock(nested.front(), rewrite);
    }
    refresh();
  }
}

void ScopeAnalysis::visitLoad(POP::LoadOp load, Operation *allocation,
                              bool rewrite) {
  ContentKey key = contents.lookup(allocation);
  Value address = load.getPtr();
  Operation *server = chooseServer(allocation, load);
  auto entry = replacements.find(allocation);
  if (!rewrite) {
    if (server == allocation) {
      if (entry != replacements.end())
        replacements.erase(entry);
    } else if (entry != replacements.end()) {
      entry->second.insert(server);
    }
  } else if (entry != replacements.end()) {
    redirect(load, allocation, server);
  }
  if (address == allocation->getResult(0))
    loadRecords[load] = key;
}

void ScopeAnalysis::visitStore(POP::StoreOp store, Operation *allocation) {
  ContentKey key;
  if (store.getPtr() == allocation->getResult(0)) {
    Value value = store.getValue();
    auto source = value.getDefiningOp<POP::LoadOp>();
    auto record = source ? loadRecords.find(source) : loadRecords.end();
    key = record != loadRecords.end() ? record->second : ContentKey::of(value);
  } else {
    key = freshKey();
  }
  setKey(allocation, key);
}

/// The holder of the same contents that serves \p load of \p allocation: the
/// one that dominates every other qualifying holder, or the allocation
/// itself. Holders are examined in their set's order, which both walks
/// evolve identically.
Operation *ScopeAnalysis::chooseServer(Operation *allocation, Operation *load) {
  Operation *choice = allocation;
  auto found = holders.find(contents.lookup(allocation));
  if (found == holders.end())
    return choice;
  for (Operation *holder : found->second) {
    if (holder == choice ||
        !context.dominance.properlyDominates(holder, choice))
      continue;
    if (lifetimeAllows(holder, choice, load))
      choice = holder;
  }
  return choice;
}

/// Whether \p holder's lifetime still runs where \p load executes. Besides
/// the first lifetime end dominating the current choice, every lifetime end
/// must lie after the load in the holder's own block: an end nested beside
/// the load, or before it, may already have run.
bool ScopeAnalysis::lifetimeAllows(Operation *holder, Operation *current,
                                   Operation *load) {
  Block *block = holder->getBlock();
  Operation *loadAncestor = block->findAncestorOpInBlock(*load);
  if (!loadAncestor)
    return false;
  bool first = true;
  for (Operation *user : holder->getUsers()) {
    if (!llvm::isa<POP::StackAllocLifetimeEndOp>(user))
      continue;
    if (first && context.dominance.properlyDominates(user, current))
      return false;
    first = false;
    Operation *endAncestor = block->findAncestorOpInBlock(*user);
    if (!endAncestor || endAncestor == loadAncestor ||
        !loadAncestor->isBeforeInBlock(endAncestor))
      return false;
  }
  return true;
}

/// Makes \p load read \p server through its own copy of the chain of derived
/// pointers that led from \p allocation to its address.
void ScopeAnalysis::redirect(POP::LoadOp load, Operation *allocation,
                             Operation *server) {
  OpBuilder builder(load);
  Operation *user = load;
  Operation *def = load.getPtr().getDefiningOp();
  while (def != allocation) {
    Operation *clone = builder.clone(*def);
    user->setOperand(0, clone->getResult(0));
    builder.setInsertionPoint(clone);
    user = clone;
    def = clone->getOperand(0).getDefiningOp();
  }
  user->setOperand(0, server->getResult(0));
}

void ScopeAnalysis::eraseElided() {
  SmallVector<Operation *> stack;
  for (auto &entry : replacements)
    stack.push_back(entry.first);
  context.numElided += stack.size();
  llvm::SmallPtrSet<Operation *, 16> erased;
  while (!stack.empty()) {
    Operation *op = stack.pop_back_val();
    if (!erased.insert(op).second)
      continue;
    for (Operation *user : op->getUsers())
      stack.push_back(user);
    op->dropAllUses();
    op->erase();
    ++context.numErased;
  }
}

void ScopeAnalysis::reuse() {
  resetContents();
  for (Operation *candidate : candidates) {
    pointerTable[candidate->getResult(0)] = candidate;
    replacements[candidate];
  }
  if (candidates.empty() || region.empty())
    return;
  walkBlock(region.front(), /*rewrite=*/false);

  // A slot that serves another keeps its contents, so it is never elided.
  llvm::SmallPtrSet<Operation *, 8> servers;
  for (auto &entry : replacements)
    servers.insert(entry.second.begin(), entry.second.end());
  replacements.remove_if(
      [&](const auto &entry) { return servers.contains(entry.first); });

  resetContents();
  walkBlock(region.front(), /*rewrite=*/true);
  eraseElided();
}

//===----------------------------------------------------------------------===//
// Constant arrays
//===----------------------------------------------------------------------===//

/// Element types a global constant can hold as they are laid out on the
/// stack: scalars and structs of them.
bool isPlainElementType(Type type) {
  if (llvm::isa<IntegerType, FloatType>(type))
    return true;
  if (auto simd = llvm::dyn_cast<SIMDType>(type))
    return simd.getConstantSize() == 1;
  auto structType = llvm::dyn_cast<StructType>(type);
  if (!structType || structType.getIsParamPack())
    return false;
  std::optional<SmallVector<Type>> fields = structType.getElementTypes();
  return fields && llvm::all_of(*fields, isPlainElementType);
}

std::optional<uint64_t> getAllocSizeInBytes(POP::ArrayType type,
                                            V::TargetInfoAttr target) {
  std::optional<int64_t> count = type.getConstantSize();
  std::optional<uint64_t> stride =
      V::getTypeAllocSize(target, type.getElementType());
  if (!count || *count < 0 || !stride)
    return std::nullopt;
  uint64_t size;
  if (__builtin_mul_overflow(static_cast<uint64_t>(*count), *stride, &size))
    return std::nullopt;
  return size;
}

/// Whether the slot behind \p pointer is only read apart from its one
/// initialising store: a global constant must never be written.
bool isReadOnlyBesides(Value pointer, Operation *init) {
  for (Operation *user : pointer.getUsers()) {
    if (user == init || isLifetimeMarker(user) || llvm::isa<POP::LoadOp>(user))
      continue;
    if (!isDerivedPointerOp(user) || user->getOperand(0) != pointer ||
        !isReadOnlyBesides(user->getResult(0), init))
      return false;
  }
  return true;
}

/// Whether \p constant, and so a global constant created right after it,
/// dominates every use of \p allocation that is not erased with it.
bool dominatesUses(Operation *constant, Operation *allocation,
                   DominanceInfo &dominance) {
  return llvm::all_of(allocation->getUsers(), [&](Operation *user) {
    return isLifetimeMarker(user) || llvm::isa<POP::StoreOp>(user) ||
           dominance.properlyDominates(constant, user);
  });
}

void globalizeConstantArrays(Region &region, RunContext &context) {
  ScopeAnalysis pointers(region, context);
  pointers.collectCandidates();
  uint64_t threshold = getZADOTuningOptions().minGlobalConstantArrayBytes;

  llvm::MapVector<Operation *, SmallVector<Operation *, 2>> constantUses;
  region.walk<WalkOrder::PreOrder>([&](ParamConstantOp constant) {
    auto type = llvm::dyn_cast<POP::ArrayType>(constant.getType());
    if (!type)
      return;
    std::optional<uint64_t> size = getAllocSizeInBytes(type, context.target);
    if (!size || *size < threshold || !isPlainElementType(type.getElementType()))
      return;
    for (Operation *user : constant->getUsers()) {
      auto store = llvm::dyn_cast<POP::StoreOp>(user);
      if (!store)
        continue;
      auto allocation = store.getPtr().getDefiningOp<POP::StackAllocationOp>();
      if (!allocation || !pointers.pointerTable.count(allocation.getResult()) ||
          store.getValue() != constant.getResult())
        break;
      bool otherStore = llvm::any_of(allocation->getUsers(), [&](Operation *u) {
        return u != store && llvm::isa<POP::StoreOp>(u);
      });
      if (otherStore ||
          allocation.getResult().getType() !=
              PointerType::get(type, 0, false) ||
          !isReadOnlyBesides(allocation.getResult(), store) ||
          !dominatesUses(constant, allocation, context.dominance))
        break;
      SmallVector<Operation *, 2> &list = constantUses[constant];
      if (!llvm::is_contained(list, allocation))
        list.push_back(allocation);
    }
  });

  llvm::SetVector<Operation *> eraseSet;
  for (auto &[op, allocations] : constantUses) {
    auto constant = llvm::cast<ParamConstantOp>(op);
    OpBuilder builder(constant->getContext());
    builder.setInsertionPointAfter(constant);
    auto global = POP::GlobalConstantOp::create(
        builder, constant.getLoc(), constant.getValue(), TypedAttr());
    for (Operation *allocation : allocations) {
      for (Operation *user : allocation->getUsers()) {
        auto store = llvm::dyn_cast<POP::StoreOp>(user);
        if (isLifetimeMarker(user) ||
            (store && store.getValue() == constant.getResult()))
          eraseSet.insert(user);
      }
      for (OpOperand &use : llvm::make_early_inc_range(allocation->getUses()))
        if (!eraseSet.contains(use.getOwner()))
          use.set(global.getResult());
      eraseSet.insert(allocation);
      ++context.numGlobalized;
    }
    eraseSet.insert(constant);
  }
  for (Operation *op : eraseSet) {
    // The constant may have users besides the stores it initialised.
    if (llvm::isa<ParamConstantOp>(op) && !op->use_empty() &&
        llvm::any_of(op->getUsers(),
                     [&](Operation *user) { return !eraseSet.contains(user); }))
      continue;
    op->dropAllUses();
    op->erase();
  }
}

void processScope(Region &region, RunContext &context) {
  {
    ScopeAnalysis analysis(region, context);
    analysis.collectCandidates();
    analysis.reuse();
  }
  if (context.target)
    globalizeConstantArrays(region, context);
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct StackReuse : public V::ZADO::impl::StackReuseBase<StackReuse> {
  void runOnOperation() override {
    FuncOp function = getOperation();
    RunContext context{getAnalysis<DominanceInfo>(),
                       V::getEnclosingTargetInfo(function)};
    processScope(function.getBodyRegion(), context);
    numElidedVars = context.numElided;
    numErasedOps = context.numErased;
  }

private:
  PassStatistic numElidedVars{"num-elided-vars",
                              "the number of stack allocations elided"};
  PassStatistic numErasedOps{
      "num-erased-ops",
      "the number of operations erased, including stack allocations"};
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createStackReusePass() {
  return std::make_unique<StackReuse>();
}
