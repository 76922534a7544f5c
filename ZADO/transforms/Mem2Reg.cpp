//===- Mem2Reg.cpp - Promotion of stack memory to SSA values ---------------===//
//
// A stack allocation that is only loaded, stored, described by debug values
// and named by lifetime markers is replaced by SSA values: each load takes
// the value of the latest store. Where the value changes inside structured
// control flow it is threaded through the nodes explicitly, as terminator
// operands, region arguments, node operands and node results, so the pass
// relies on the control-flow interfaces and on the predecessors that
// CFGAnalysis lists. Source variables that lived in a promoted allocation
// are restated over the values that replace it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/transforms/CFGAnalysis.h"
#include "ZADO/transforms/PassStatistic.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/SmallPtrSet.h"

namespace V::ZADO {
#define GEN_PASS_DEF_MEM2REG
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;
namespace DI = V::DebugInfo;

namespace {

//===----------------------------------------------------------------------===//
// Promotion state
//===----------------------------------------------------------------------===//

/// How one subprogram sees the variable that lives in an allocation.
struct VariableEntry {
  DI::DILocalVariableAttr variable;
  DI::DIExprAttr expression;
};
using VariableMap = llvm::DenseMap<DI::DISubprogramAttr, VariableEntry>;

struct AllocationRecord {
  POP::StackAllocationOp allocation;
  /// Where the record stands in its state's list.
  unsigned position;
  /// The value the memory holds at the current point of the walk; empty
  /// until the first store or the first read that needs one.
  Value value;
  VariableMap variables;
};

/// The allocations known at the current point of the walk. A region of a
/// node starts from the state around the node, and what the region changes
/// does not leak into its siblings: the changes are undone when the walk
/// leaves it. A copy per region would cost the allocations in scope for
/// every region, and a long function has many of both.
struct PromotionState {
  llvm::DenseMap<Operation *, unsigned> index;
  SmallVector<AllocationRecord> records;

  AllocationRecord *lookup(Operation *allocation) {
    auto it = index.find(allocation);
    return it == index.end() ? nullptr : &records[it->second];
  }
  AllocationRecord *lookupAddress(Value address) {
    Operation *def = address.getDefiningOp();
    return def ? lookup(def) : nullptr;
  }
  void add(POP::StackAllocationOp allocation) {
    unsigned position = records.size();
    index[allocation] = position;
    records.push_back({allocation, position, Value(), VariableMap()});
  }
};

/// A change of a record made inside a region, with what it replaced: the
/// value, or the entry of one subprogram in the variables.
struct RecordChange {
  unsigned position;
  Value value;
  DI::DISubprogramAttr subprogram;
  std::optional<VariableEntry> entry;
};

struct Counters {
  unsigned allocations = 0;
  unsigned loads = 0;
  unsigned stores = 0;
};

Type getElementType(POP::StackAllocationOp allocation) {
  return llvm::cast<PointerType>(allocation.getType()).getElementType();
}

bool isUninitialised(Value value) {
  auto constant = value.getDefiningOp<ParamConstantOp>();
  return constant && llvm::isa<UninitMemAttr>(constant.getValue());
}

/// Whether every use of the allocation is one that promotion can replace:
/// lifetime markers anywhere, and loads, debug values and stores to it
/// reached from the allocation through control-flow nodes only.
bool isPromotable(POP::StackAllocationOp allocation) {
  if (!llvm::isa<PointerType>(allocation.getType()))
    return false;
  // The operations found to be nodes, each with every operation from it up
  // to the allocation's: the uses deep in a chain of nested nodes (a long
  // elif) share most of their way up, which is walked once.
  Operation *scope = allocation->getParentOp();
  llvm::SmallPtrSet<Operation *, 8> throughNodes;
  for (OpOperand &use : allocation->getUses()) {
    Operation *user = use.getOwner();
    if (llvm::isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
            user))
      continue;
    bool replaceable =
        llvm::isa<POP::LoadOp, DI::ValueOp>(user) ||
        (llvm::isa<POP::StoreOp>(user) && use.getOperandNumber() != 0);
    if (!replaceable)
      return false;
    for (Operation *op = user->getParentOp();
         op && op != scope && !throughNodes.contains(op);
         op = op->getParentOp()) {
      if (!llvm::isa<HLCF::ControlFlowNode>(op))
        return false;
      throughNodes.insert(op);
    }
  }
  return true;
}

/// The leaf callback of the debug-expression rewrite: a variable reached
/// through the allocation's address is now reached through the value that
/// the memory held.
V::ErrorOr<DI::DIExprAttr> convertPointerLeafToRefOf(Type type) {
  auto pointer = llvm::dyn_cast<PointerType>(type);
  if (!pointer)
    return V::ErrorOrSuccess::staticError(
        "expected ir type to be a pointer type");
  DI::DIExprAttr leaf = DI::DIIRValueExprAttr::get(pointer.getElementType());
  return DI::DIRefOfExprAttr::get(leaf, type);
}

/// The subprogram of a debug scope: itself, or the first one up a chain of
/// lexical blocks.
DI::DISubprogramAttr getScopeSubprogram(Attribute scope) {
  while (auto block = llvm::dyn_cast_if_present<DI::DILexicalBlockAttr>(scope))
    scope = block.getScope();
  return llvm::dyn_cast_if_present<DI::DISubprogramAttr>(scope);
}

//===----------------------------------------------------------------------===//
// The promotion of one region of the anchor
//===----------------------------------------------------------------------===//

class Promoter {
public:
  Promoter(llvm::function_ref<HLCF::CFGAnalysis &()> getCFG,
           Counters &counters, bool &recreatedNode)
      : getCFG(getCFG), counters(counters), recreatedNode(recreatedNode),
        replacer(convertPointerLeafToRefOf) {}

  LogicalResult promoteRegion(Region &region, PromotionState &state);

private:
  LogicalResult promoteNode(HLCF::ControlFlowNode node, PromotionState &state);
  LogicalResult handleDebugValue(DI::ValueOp op, PromotionState &state);
  void forwardValues(HLCF::ControlFlowTerminator terminator,
                     PromotionState &state);
  void noteStoringNodes(POP::StackAllocationOp allocation);
  SmallVector<Operation *, 4> takeStoredAllocations(Operation *node,
                                                    const PromotionState &state);
  void removeFromLifetimeMarker(Operation *marker, PromotionState &state);

  Value getOrCreateCurrentValue(AllocationRecord &record, Operation *at);
  void setCurrentValue(AllocationRecord &record, Value value,
                       Operation *changer);
  /// Sets the record's value, noting the one it replaces.
  void assignValue(AllocationRecord &record, Value value);
  /// Undoes the changes noted since \p changeMark, newest first, and drops
  /// the records from \p recordMark on, erasing their allocations: those
  /// were promoted inside the region the walk leaves.
  void leaveRegion(PromotionState &state, size_t changeMark,
                   size_t recordMark);

  /// The control-flow node and terminator interfaces of an operation's
  /// kind: most operations the walk meets are neither, and a kind's search
  /// of its interfaces costs more than a slot.
  struct FlowConcepts {
    const HLCF::ControlFlowNode::Concept *node = nullptr;
    const HLCF::ControlFlowTerminator::Concept *terminator = nullptr;
  };
  const FlowConcepts &getFlowConcepts(Operation *op);

  llvm::function_ref<HLCF::CFGAnalysis &()> getCFG;
  V::KindSlots<FlowConcepts> flowConcepts;
  Counters &counters;
  bool &recreatedNode;
  DI::LeafReplacer replacer;
  /// The changes made to records inside the regions being walked.
  SmallVector<RecordChange> changes;
  /// The allocations whose current values a terminator passes to the node
  /// it targets; registered by that node before its regions are walked.
  llvm::DenseMap<Operation *, SmallVector<Operation *, 4>> forward;
  /// The promoted allocations stored to inside each node, in the order in
  /// which they were promoted, noted from an allocation's stores as it is
  /// promoted. Asking every allocation in scope for its users at each node
  /// cost the number of nodes times the number of stores.
  llvm::DenseMap<Operation *, SmallVector<Operation *, 2>> storedInside;
};

/// The concept of \p Interface for the operations named \p name, found as
/// an interface cast finds it: the registered operation's own, else its
/// dialect's.
template <typename Interface>
static const typename Interface::Concept *findConcept(OperationName name) {
  if (std::optional<RegisteredOperationName> info = name.getRegisteredInfo())
    if (const auto *concept = info->getInterface<Interface>())
      return concept;
  if (Dialect *dialect = name.getDialect())
    return dialect->getRegisteredInterfaceForOp<Interface>(name);
  return nullptr;
}

const Promoter::FlowConcepts &Promoter::getFlowConcepts(Operation *op) {
  OperationName name = op->getName();
  return flowConcepts.get(name, [&] {
    return FlowConcepts{findConcept<HLCF::ControlFlowNode>(name),
                        findConcept<HLCF::ControlFlowTerminator>(name)};
  });
}

Value Promoter::getOrCreateCurrentValue(AllocationRecord &record,
                                        Operation *at) {
  if (record.value)
    return record.value;
  OpBuilder builder(at);
  auto uninit = ParamConstantOp::create(
      builder, at->getLoc(),
      UninitMemAttr::get(getElementType(record.allocation)));
  setCurrentValue(record, uninit, uninit);
  return record.value;
}

/// Sets the record's value; the variables recorded for the allocation get
/// a debug value for it, one per scope of \p changer's location (the inlined
/// callee's after its caller's), right after \p changer.
void Promoter::assignValue(AllocationRecord &record, Value value) {
  changes.push_back({record.position, record.value, {}, std::nullopt});
  record.value = value;
}

void Promoter::leaveRegion(PromotionState &state, size_t changeMark,
                           size_t recordMark) {
  while (changes.size() > changeMark) {
    RecordChange change = changes.pop_back_val();
    AllocationRecord &record = state.records[change.position];
    if (!change.subprogram)
      record.value = change.value;
    else if (change.entry)
      record.variables[change.subprogram] = *change.entry;
    else
      record.variables.erase(change.subprogram);
  }
  for (AllocationRecord &record :
       llvm::drop_begin(state.records, recordMark)) {
    state.index.erase(record.allocation);
    record.allocation.erase();
    ++counters.allocations;
  }
  state.records.truncate(recordMark);
}

void Promoter::setCurrentValue(AllocationRecord &record, Value value,
                               Operation *changer) {
  assignValue(record, value);
  if (record.variables.empty())
    return;
  OpBuilder builder(changer->getContext());
  builder.setInsertionPointAfter(changer);
  Location loc = changer->getLoc();
  LocationAttr current;
  auto extend = [&](Location node) {
    current = current ? LocationAttr(CallSiteLoc::get(node, current))
                      : LocationAttr(node);
  };
  DI::walkLocationTree(
      loc, DI::LocationWalkOrder::CallerFirst, [&](Location node) {
        if (llvm::isa<FileLineColRange>(node)) {
          extend(node);
          return WalkResult::advance();
        }
        auto fused = llvm::dyn_cast<FusedLoc>(node);
        if (!fused || !llvm::isa_and_present<DI::DIScopeAttr>(
                          fused.getMetadata()))
          return WalkResult::advance();
        extend(node);
        auto it = record.variables.find(getScopeSubprogram(fused.getMetadata()));
        if (it != record.variables.end())
          DI::ValueOp::create(builder, Location(current), value,
                              it->second.variable, it->second.expression);
        return WalkResult::skip();
      });
}

LogicalResult Promoter::handleDebugValue(DI::ValueOp op,
                                         PromotionState &state) {
  AllocationRecord *record = state.lookupAddress(op.getValue());
  if (!record)
    return success();
  V::ErrorOr<DI::DIExprAttr> converted =
      replacer.replace(op.getConversionExpr());
  if (converted.isError()) {
    // The variable cannot be described through the promoted value.
    op.erase();
    return success();
  }
  DI::DISubprogramAttr subprogram = DI::findSubprogramInLocation(op.getLoc());
  if (!subprogram)
    return op.emitError(
        "location of debug value does not contain a subprogram scope");
  auto [it, inserted] = record->variables.try_emplace(subprogram);
  changes.push_back(
      {record->position, Value(), subprogram,
       inserted ? std::nullopt : std::optional<VariableEntry>(it->second)});
  it->second = {op.getValueInfo(), *converted};
  if (record->value && !isUninitialised(record->value)) {
    OpBuilder builder(op);
    DI::ValueOp::create(builder, op.getLoc(), record->value,
                        op.getValueInfo(), *converted);
  }
  op.erase();
  return success();
}

void Promoter::forwardValues(HLCF::ControlFlowTerminator terminator,
                             PromotionState &state) {
  auto it = forward.find(terminator);
  if (it == forward.end() || it->second.empty())
    return;
  SmallVector<Value> values;
  for (Operation *allocation : it->second)
    values.push_back(
        getOrCreateCurrentValue(*state.lookup(allocation), terminator));
  terminator.appendOperands(values);
}

/// Notes \p allocation as stored to inside every node around one of its
/// stores, up to the operation that holds the allocation (a node outside
/// that one was reached before the allocation was promoted). A node that
/// has it already, last, was noted for an earlier store, and so were the
/// nodes around it.
void Promoter::noteStoringNodes(POP::StackAllocationOp allocation) {
  Operation *scope = allocation->getParentOp();
  for (Operation *user : allocation->getUsers()) {
    if (!llvm::isa<POP::StoreOp>(user))
      continue;
    for (Operation *node = user->getParentOp(); node && node != scope;
         node = node->getParentOp()) {
      SmallVector<Operation *, 2> &stored = storedInside[node];
      if (!stored.empty() && stored.back() == allocation)
        break;
      stored.push_back(allocation);
    }
  }
}

/// The allocations of \p state that \p node stores to, in the order of its
/// records, which is the order of promotion. The walk reaches each node
/// once, before anything inside it, so every store noted inside is still
/// there.
SmallVector<Operation *, 4>
Promoter::takeStoredAllocations(Operation *node, const PromotionState &state) {
  SmallVector<Operation *, 4> stored;
  auto it = storedInside.find(node);
  if (it == storedInside.end())
    return stored;
  for (Operation *allocation : it->second)
    if (state.index.count(allocation))
      stored.push_back(allocation);
  storedInside.erase(it);
  return stored;
}

void Promoter::removeFromLifetimeMarker(Operation *marker,
                                        PromotionState &state) {
  SmallVector<Value> kept;
  for (Value operand : marker->getOperands())
    if (!state.lookupAddress(operand))
      kept.push_back(operand);
  if (kept.size() == marker->getNumOperands())
    return;
  // A marker of no allocation marks nothing: left empty, every pass up to
  // the next canonicalisation would carry it, and that canonicalisation
  // would take another round over the whole function to drop it.
  if (kept.empty())
    marker->erase();
  else
    marker->setOperands(kept);
}

LogicalResult Promoter::promoteRegion(Region &region, PromotionState &state) {
  if (region.empty())
    return success();
  if (!region.hasOneBlock())
    return region.getParentOp()->emitError(
        "'mem-2-reg' can only be run on operations with all single block "
        "regions");
  Block &block = region.front();
  for (Operation *op = block.empty() ? nullptr : &block.front(), *next; op;
       op = next) {
    next = op->getNextNode();
    if (auto allocation = llvm::dyn_cast<POP::StackAllocationOp>(op)) {
      if (isPromotable(allocation)) {
        state.add(allocation);
        noteStoringNodes(allocation);
      }
      continue;
    }
    if (auto load = llvm::dyn_cast<POP::LoadOp>(op)) {
      if (AllocationRecord *record = state.lookupAddress(load.getPtr())) {
        load.getResult().replaceAllUsesWith(
            getOrCreateCurrentValue(*record, load));
        load.erase();
        ++counters.loads;
      }
      continue;
    }
    if (auto value = llvm::dyn_cast<DI::ValueOp>(op)) {
      if (failed(handleDebugValue(value, state)))
        return failure();
      continue;
    }
    if (llvm::isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
            op)) {
      removeFromLifetimeMarker(op, state);
      continue;
    }
    if (auto store = llvm::dyn_cast<POP::StoreOp>(op)) {
      if (AllocationRecord *record = state.lookupAddress(store.getPtr())) {
        setCurrentValue(*record, store.getValue(), store);
        store.erase();
        ++counters.stores;
      }
      continue;
    }
    FlowConcepts concepts = getFlowConcepts(op);
    HLCF::ControlFlowNode node =
        concepts.node ? HLCF::ControlFlowNode(op, concepts.node)
                      : HLCF::ControlFlowNode();
    if (concepts.terminator && !node) {
      HLCF::ControlFlowTerminator terminator(op, concepts.terminator);
      forwardValues(terminator, state);
      continue;
    }
    if (op->getNumRegions() == 0)
      continue;
    if (node) {
      if (failed(promoteNode(node, state)))
        return failure();
      continue;
    }
    // The regions of any other operation count as straight-line code of
    // this scope; no allocation of the scope is used inside them (that
    // would make it unpromotable), only their own.
    for (Region &nested : op->getRegions())
      if (failed(promoteRegion(nested, state)))
        return failure();
  }
  return success();
}

LogicalResult Promoter::promoteNode(HLCF::ControlFlowNode node,
                                    PromotionState &state) {
  Operation *op = node;
  unsigned numRegions = op->getNumRegions();

  // The allocations that the node stores to must leave it as results.
  SmallVector<Operation *, 4> stored = takeStoredAllocations(op, state);

  SmallVector<bool> reentered(numRegions, false), fromParent(numRegions, false);
  if (!stored.empty()) {
    const HLCF::CFGAnalysis &cfg = getCFG();
    auto visit = [&](std::optional<unsigned> region, auto &&onPredecessor) {
      if (const auto *predecessors = cfg.getPredecessors({node, region}))
        for (Operation *predecessor : *predecessors)
          onPredecessor(predecessor);
    };
    visit(std::nullopt, [&](Operation *predecessor) {
      if (predecessor != op &&
          llvm::isa<HLCF::ControlFlowTerminator>(predecessor))
        forward.try_emplace(predecessor, stored);
    });
    for (unsigned i = 0; i < numRegions; ++i)
      visit(i, [&](Operation *predecessor) {
        if (predecessor == op) {
          fromParent[i] = true;
        } else if (llvm::isa<HLCF::ControlFlowTerminator>(predecessor)) {
          forward.try_emplace(predecessor, stored);
          reentered[i] = true;
        }
      });
  }

  bool receivedInitialValues = false;
  for (unsigned i = 0; i < numRegions; ++i) {
    Region &region = op->getRegion(i);
    // The initial values are those around the node, taken before the
    // region's arguments stand for the allocations inside it.
    SmallVector<BlockArgument, 4> arguments;
    if (!stored.empty() && reentered[i]) {
      for (auto [k, allocation] : llvm::enumerate(stored))
        arguments.push_back(node.addRegionArgument(
            op->getLoc(),
            getElementType(llvm::cast<POP::StackAllocationOp>(allocation)), k,
            region));
      if (!receivedInitialValues && fromParent[i]) {
        SmallVector<Value> initial;
        for (Operation *allocation : stored)
          initial.push_back(
              getOrCreateCurrentValue(*state.lookup(allocation), op));
        node.appendOperands(initial);
        receivedInitialValues = true;
      }
    }
    size_t changeMark = changes.size(), recordMark = state.records.size();
    for (auto [allocation, argument] : llvm::zip(stored, arguments))
      assignValue(*state.lookup(allocation), argument);
    if (failed(promoteRegion(region, state)))
      return failure();
    leaveRegion(state, changeMark, recordMark);
  }

  if (stored.empty())
    return success();
  if (!op->hasTrait<OpTrait::VariadicResults>())
    return op->emitOpError(
        "must have trailing variadic results to be used in 'mem-2-reg'");

  SmallVector<Type> resultTypes(op->getResultTypes());
  for (Operation *allocation : stored)
    resultTypes.push_back(
        getElementType(llvm::cast<POP::StackAllocationOp>(allocation)));
  Operation *replacement = recreateWithResultTypes(op, resultTypes);
  unsigned numResults = op->getNumResults();
  for (auto [k, allocation] : llvm::enumerate(stored))
    assignValue(*state.lookup(allocation), replacement->getResult(numResults + k));
  op->replaceAllUsesWith(replacement->getResults().take_front(numResults));
  op->erase();
  recreatedNode = true;
  return success();
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct Mem2Reg : public V::ZADO::impl::Mem2RegBase<Mem2Reg> {
  void runOnOperation() override;

  PassStatistic numAllocsElided{
      "num-allocs-elided",
      "the number of variables moved from memory to registers"};
  PassStatistic numLoadsElided{"num-loads-elided",
                               "the number of loads elided"};
  PassStatistic numStoresElided{"num-stores-elided",
                                "the number of stores elided"};
};

/// Whether the promotion may change \p anchor or report on it: it holds a
/// stack allocation, or a region of several blocks, which the promotion
/// rejects. Without either there is nothing to promote, and no load, store,
/// debug value, lifetime marker or control-flow node is touched.
bool mayPromoteIn(Operation *anchor) {
  auto concerns = [](Operation *op) {
    if (llvm::isa<POP::StackAllocationOp>(op))
      return true;
    return llvm::any_of(op->getRegions(), [](Region &region) {
      return !region.empty() && !region.hasOneBlock();
    });
  };
  if (concerns(anchor))
    return true;
  for (Region &region : anchor->getRegions())
    if (region
            .walk([&](Operation *op) {
              return concerns(op) ? WalkResult::interrupt()
                                  : WalkResult::advance();
            })
            .wasInterrupted())
      return true;
  return false;
}

void Mem2Reg::runOnOperation() {
  Operation *anchor = getOperation();
  // Most functions hold no allocation by the later runs: a walk that looks
  // for one is cheaper than the promotion's visit of every operation.
  if (!mayPromoteIn(anchor)) {
    markAnalysesPreserved<HLCF::CFGAnalysis>();
    return;
  }
  // Only a control-flow node that stores to a promoted allocation reads the
  // predecessor lists, and most functions have none: the lists, a walk of
  // the whole anchor, are made when first read. They are then those of the
  // anchor as it was: a node's lists hold the node and the terminators
  // inside it, and the promotion changes neither before it reaches the node
  // (it goes in order and reads a node's lists before entering it).
  HLCF::CFGAnalysis *cfg = nullptr;
  auto getCFG = [&]() -> HLCF::CFGAnalysis & {
    if (!cfg)
      cfg = &getAnalysis<HLCF::CFGAnalysis>();
    return *cfg;
  };
  Counters counters;
  bool recreatedNode = false;
  for (Region &region : anchor->getRegions()) {
    Promoter promoter(getCFG, counters, recreatedNode);
    PromotionState state;
    if (failed(promoter.promoteRegion(region, state)))
      return signalPassFailure();
    for (AllocationRecord &record : state.records) {
      record.allocation.erase();
      ++counters.allocations;
    }
  }
  numAllocsElided = counters.allocations;
  numLoadsElided = counters.loads;
  numStoresElided = counters.stores;
  // The predecessor lists are keyed by operation; a recreated node leaves
  // them naming an erased operation, so they are kept only when none was.
  if (!recreatedNode)
    markAnalysesPreserved<HLCF::CFGAnalysis>();
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createMem2RegPass() {
  return std::make_unique<Mem2Reg>();
}
