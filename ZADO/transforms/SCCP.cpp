//===- SCCP.cpp - Sparse conditional constant propagation over hlcf ------===//
//
// Constants are propagated by interpreting the structured control flow
// directly instead of solving a data-flow problem over a control-flow graph:
// each region's single block is walked in order, operations with constant
// operands are folded, only the branches that the known operands allow are
// entered, and loops are simulated iteration by iteration with the
// constants that flow around the back edge, up to a small budget. Values
// proven constant are then replaced by materialised constants.
//
// Loop bodies are analysed in throw-away copies of the store, so a value
// defined inside a loop is never replaced; only what leaves a loop is.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Analysis/DataFlow/ConstantPropagationAnalysis.h"
#include "mlir/Transforms/FoldUtils.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/Support/Allocator.h"

#include <deque>

namespace V::ZADO {
#define GEN_PASS_DEF_SCCP
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using mlir::dataflow::ConstantValue;
using V::HLCF::ControlFlowNode;
using V::HLCF::ControlFlowSuccessor;
using V::HLCF::ControlFlowTerminator;

namespace {

//===----------------------------------------------------------------------===//
// Lattice store
//===----------------------------------------------------------------------===//

/// The lattice element of every value met in one line of the analysis. A
/// copy shares the elements of the values already present and creates its
/// own for the values it meets later, so a loop iteration pays only for
/// what it defines; what a copy created dies with it.
///
/// A move hands the elements over with their storage. The control states
/// hold their exit stores by value in a map that moves them when it grows;
/// moved as a copy, a store would keep pointers into the storage that the
/// old one frees.
class LatticeStore {
public:
  LatticeStore() = default;
  explicit LatticeStore(const LatticeStore &other)
      : elements(other.elements) {}
  LatticeStore(LatticeStore &&) = default;
  LatticeStore &operator=(const LatticeStore &) = delete;
  LatticeStore &operator=(LatticeStore &&) = delete;

  ConstantValue &getOrCreateLattice(Value value) {
    ConstantValue *&element = elements[value];
    if (!element)
      element = new (storage.Allocate()) ConstantValue();
    return *element;
  }

  /// The constant of \p value: null unless its element holds one.
  Attribute getConstant(Value value) const {
    ConstantValue *element = elements.lookup(value);
    if (!element || element->isUninitialized())
      return {};
    return element->getConstantValue();
  }

  void join(Value value, const ConstantValue &other) {
    ConstantValue &element = getOrCreateLattice(value);
    element = ConstantValue::join(element, other);
  }
  void markUnknown(Value value) {
    join(value, ConstantValue::getUnknownConstant());
  }
  void markUnknown(ValueRange values) {
    for (Value value : values)
      markUnknown(value);
  }
  /// The element of \p value, unknown when the analysis has not reached it:
  /// what leaves through an exit must not look like nothing.
  ConstantValue getElement(Value value) const {
    ConstantValue *element = elements.lookup(value);
    if (!element || element->isUninitialized())
      return ConstantValue::getUnknownConstant();
    return *element;
  }

  /// Joins every element of \p source into this store.
  void mergeLatticeStore(const LatticeStore &source) {
    for (auto [value, element] : source.elements)
      join(value, *element);
  }

  bool empty() const { return elements.empty(); }

private:
  llvm::DenseMap<Value, ConstantValue *> elements;
  llvm::SpecificBumpPtrAllocator<ConstantValue> storage;
};

using ArgumentVector = SmallVector<Attribute, 6>;

/// What reaches a control-flow operation while it is analysed: the
/// argument vectors of the iterations still to simulate, and what leaves
/// through its exits.
struct ControlState {
  std::deque<ArgumentVector> pending;
  LatticeStore exitStore;
};

//===----------------------------------------------------------------------===//
// Propagation
//===----------------------------------------------------------------------===//

/// Iterations simulated per loop: deep nests get fewer, since each level
/// multiplies the work of the ones inside it.
unsigned getIterationLimit(Operation *loop, unsigned depth) {
  uint64_t limit = depth < 3 ? 5 : 2;
  if (auto forOp = dyn_cast<V::HLCF::ForOp>(loop))
    if (std::optional<uint64_t> trips = forOp.getTripCount())
      limit = std::min(limit, *trips);
  return limit;
}

bool isTerminatingOp(Operation *op) {
  return isa<V::HLCF::ContinueOp, V::HLCF::BreakOp, V::ZADO::UnreachableOp>(op);
}

/// Simulated loop iterations one run may spend: a few per loop of the
/// function, and a reserve. Nested loops multiply their iteration limits,
/// so without a budget a deep nest costs exponential time; a loop met after
/// the budget is spent is given up like one that does not settle.
constexpr uint64_t kIterationReserve = 1024;
constexpr uint64_t kIterationsPerLoop = 5;

class Propagation {
public:
  explicit Propagation(uint64_t iterationBudget)
      : iterationBudget(iterationBudget) {}

  /// The error has been emitted when this fails.
  LogicalResult visitRegion(Region &region, LatticeStore &store, bool &ended,
                            unsigned depth, bool markArguments);

  /// Resets the live stack before each region of the pass's operation.
  void startRegion() { live.assign(1, true); }

private:
  ControlState &getState(Operation *op) { return states[op]; }
  void eraseState(Operation *op) { states.erase(op); }

  ArgumentVector getConstants(ValueRange values, const LatticeStore &store) {
    ArgumentVector constants;
    for (Value value : values)
      constants.push_back(store.getConstant(value));
    return constants;
  }

  LogicalResult visitBranch(Operation *op, LatticeStore &store,
                            unsigned depth);
  LogicalResult visitLoop(Operation *op, LatticeStore &store, unsigned depth);
  LogicalResult visitOtherRegions(Operation *op, LatticeStore &store,
                                  unsigned depth);
  void visitTerminator(Operation *op, LatticeStore &store);
  void forgetSkippedIterations(Operation *loop);
  void fold(Operation *op, LatticeStore &store);

  llvm::DenseMap<Operation *, ControlState> states;
  uint64_t iterationBudget;
  /// Entry d: control can still reach the next operation at loop depth d.
  SmallVector<bool, 8> live;
};

LogicalResult Propagation::visitRegion(Region &region, LatticeStore &store,
                                       bool &ended, unsigned depth,
                                       bool markArguments) {
  if (!region.hasOneBlock())
    return region.getParentOp()->emitError(
        "'sccp' can only be run on operations with all single block regions");
  Block &block = region.front();
  if (markArguments)
    store.markUnknown(block.getArguments());

  for (Operation &op : block) {
    if (!live[depth])
      return success();
    if (isa<V::HLCF::IfOp, V::HLCF::SwitchOp>(op)) {
      if (failed(visitBranch(&op, store, depth)))
        return failure();
    } else if (isa<V::HLCF::LoopOp, V::HLCF::ForOp>(op)) {
      if (failed(visitLoop(&op, store, depth)))
        return failure();
    } else if (isa<ControlFlowTerminator>(op)) {
      visitTerminator(&op, store);
      ended = isTerminatingOp(&op);
      return success();
    } else if (isa<V::ZADO::StageClosureOp, V::ZADO::CO::ExecuteOp>(op)) {
      store.markUnknown(op.getResults());
    } else if (op.getNumRegions() != 0) {
      if (failed(visitOtherRegions(&op, store, depth)))
        return failure();
    } else {
      fold(&op, store);
    }
  }
  return success();
}

/// `hlcf.if` and `hlcf.switch`: only the regions that the known operands
/// allow are entered. Each of them is entered live, whatever an earlier
/// sibling proved about its own path; control passes the operation when
/// at least one entered region falls through to its yield.
LogicalResult Propagation::visitBranch(Operation *op, LatticeStore &store,
                                       unsigned depth) {
  SmallVector<ControlFlowSuccessor, 2> successors;
  cast<ControlFlowNode>(op).getEntrySuccessors(
      getConstants(op->getOperands(), store), successors);

  bool passes = false;
  for (const ControlFlowSuccessor &successor : successors) {
    if (!successor.region) {
      passes = true;
      continue;
    }
    live[depth] = true;
    bool ended = false;
    if (failed(visitRegion(op->getRegion(*successor.region), store, ended,
                           depth, /*markArguments=*/true)))
      return failure();
    passes |= !ended && live[depth];
  }
  live[depth] = passes;

  auto found = states.find(op);
  if (found != states.end()) {
    store.mergeLatticeStore(found->second.exitStore);
    states.erase(found);
  }
  return success();
}

LogicalResult Propagation::visitLoop(Operation *op, LatticeStore &store,
                                     unsigned depth) {
  ValueRange initial = op->getOperands();
  if (auto forOp = dyn_cast<V::HLCF::ForOp>(op))
    initial = forOp.getInitArgs();
  getState(op).pending.push_back(getConstants(initial, store));

  unsigned limit = getIterationLimit(op, depth);
  unsigned iterations = 0;
  bool givenUp = false;
  Block &body = op->getRegion(0).front();
  while (iterations < limit && !givenUp) {
    // Taken afresh each time: visiting the body may add states and so
    // move this one.
    std::deque<ArgumentVector> &pending = getState(op).pending;
    if (pending.empty())
      break;
    if (iterationBudget == 0) {
      givenUp = true;
      break;
    }
    --iterationBudget;
    ArgumentVector arguments = pending.front();
    pending.pop_front();

    LatticeStore iteration(store);
    for (auto [argument, constant] :
         llvm::zip(body.getArguments(), arguments)) {
      // Past the first iteration a value that stopped being constant will
      // not settle within the budget.
      if (iterations > 0 && !constant) {
        givenUp = true;
        break;
      }
      if (constant)
        iteration.join(argument, ConstantValue(constant, op->getDialect()));
      else
        iteration.markUnknown(argument);
    }
    if (givenUp)
      break;

    live.push_back(true);
    bool ended = false;
    LogicalResult visited = visitRegion(op->getRegion(0), iteration, ended,
                                        depth + 1, /*markArguments=*/false);
    live.pop_back();
    if (failed(visited))
      return failure();
    ++iterations;
  }

  // Done with this state before forgetting skipped iterations, which may
  // add states and so move it.
  ControlState &state = getState(op);
  bool settled =
      !givenUp && state.pending.empty() && !state.exitStore.empty();
  if (settled)
    store.mergeLatticeStore(state.exitStore);
  eraseState(op);
  if (!settled) {
    store.markUnknown(op->getResults());
    forgetSkippedIterations(op);
  }
  return success();
}

/// A loop whose simulation stopped early may, in the iterations not
/// simulated, leave or repeat an enclosing loop with other values than
/// those seen: every break out of it makes that loop's results unknown,
/// and every continue of an enclosing loop gives that loop a vector with
/// no constants, which stops its simulation in turn.
void Propagation::forgetSkippedIterations(Operation *loop) {
  loop->getRegion(0).walk([&](ControlFlowTerminator terminator) {
    if (!isa<V::HLCF::BreakOp, V::HLCF::ContinueOp>(terminator))
      return;
    Operation *target = V::HLCF::findEnclosingOp(terminator);
    if (!target || !target->isProperAncestor(loop))
      return;
    ControlState &state = getState(target);
    if (isa<V::HLCF::BreakOp>(terminator))
      state.exitStore.markUnknown(target->getResults());
    else
      state.pending.push_back(
          ArgumentVector(terminator->getNumOperands(), Attribute()));
  });
}

/// Other region-holding operations may run their regions in any order and
/// any number of times: every region is analysed with unknown arguments and
/// the results are unknown. Control passes them.
///
/// The regions are analysed in \p store itself: the analysis only ever
/// joins into an element, so a copy joined back after each region would
/// end the same, and copying costs the size of the store at each level of
/// a deep nest (a compile-time elif chain).
LogicalResult Propagation::visitOtherRegions(Operation *op,
                                             LatticeStore &store,
                                             unsigned depth) {
  for (Region &region : op->getRegions()) {
    live[depth] = true;
    bool ended = false;
    if (failed(visitRegion(region, store, ended, depth,
                           /*markArguments=*/true)))
      return failure();
  }
  live[depth] = true;
  // Their yields fed a state that nothing reads.
  eraseState(op);
  store.markUnknown(op->getResults());
  return success();
}

void Propagation::visitTerminator(Operation *op, LatticeStore &store) {
  auto joinInto = [&](Operation *target, ValueRange values) {
    LatticeStore &exit = getState(target).exitStore;
    for (auto [result, value] : llvm::zip(target->getResults(), values))
      exit.join(result, store.getElement(value));
  };

  auto terminator = cast<ControlFlowTerminator>(op);
  Operation *target = V::HLCF::findEnclosingOp(terminator);
  if (!target) {
    store.markUnknown(op->getResults());
    return;
  }
  if (isa<V::HLCF::BreakOp, V::HLCF::YieldOp>(op)) {
    joinInto(target, op->getOperands());
  } else if (isa<V::HLCF::ContinueOp>(op)) {
    getState(target).pending.push_back(
        getConstants(op->getOperands(), store));
  } else if (auto yield = dyn_cast<V::HLCF::ForYieldOp>(op)) {
    SmallVector<ControlFlowSuccessor, 2> successors;
    ArgumentVector constants = getConstants(op->getOperands(), store);
    terminator.getSuccessors(constants, successors);
    for (const ControlFlowSuccessor &successor : successors) {
      if (successor.region)
        getState(target).pending.push_back(constants);
      else
        joinInto(target, yield.getRetvals());
    }
  } else {
    store.markUnknown(op->getResults());
  }
}

/// Folds \p op with the constants of its operands, as MLIR's sparse
/// constant propagation does; an operation folded in place is put back.
void Propagation::fold(Operation *op, LatticeStore &store) {
  SmallVector<Attribute, 6> operands =
      getConstants(op->getOperands(), store);
  SmallVector<Value, 6> originalOperands(op->getOperands());
  DictionaryAttr originalAttrs = op->getAttrDictionary();

  SmallVector<OpFoldResult, 4> results;
  if (failed(op->fold(operands, results))) {
    store.markUnknown(op->getResults());
    return;
  }
  if (results.empty()) {
    op->setOperands(originalOperands);
    op->setAttrs(originalAttrs);
    store.markUnknown(op->getResults());
    return;
  }
  for (auto [result, folded] : llvm::zip(op->getResults(), results)) {
    if (auto attr = dyn_cast<Attribute>(folded))
      store.join(result, ConstantValue(attr, op->getDialect()));
    else
      store.join(result, store.getElement(cast<Value>(folded)));
  }
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct SCCP : public V::ZADO::impl::SCCPBase<SCCP> {
  void runOnOperation() override;
};

/// Replaces \p value by a constant of \p store's element when it holds one
/// the folder can materialise.
bool replaceWithConstant(OperationFolder &folder, LatticeStore &store,
                         Value value) {
  ConstantValue &element = store.getOrCreateLattice(value);
  if (element.isUninitialized() || !element.getConstantValue())
    return false;
  Dialect *dialect = element.getConstantDialect();
  if (!dialect)
    return false;
  Value constant = folder.getOrCreateConstant(
      value.getParentBlock(), dialect, element.getConstantValue(),
      value.getType());
  if (!constant)
    return false;
  value.replaceAllUsesWith(constant);
  return true;
}

void SCCP::runOnOperation() {
  Operation *root = getOperation();
  LatticeStore store;
  {
    uint64_t loops = 0;
    root->walk([&](Operation *op) {
      loops += isa<V::HLCF::LoopOp, V::HLCF::ForOp>(op);
    });
    Propagation propagation(kIterationReserve + kIterationsPerLoop * loops);
    for (Region &region : root->getRegions()) {
      propagation.startRegion();
      bool ended = false;
      if (failed(propagation.visitRegion(region, store, ended, /*depth=*/0,
                                         /*markArguments=*/true)))
        return signalPassFailure();
    }
  }

  OperationFolder folder(&getContext());
  SmallVector<Block *> worklist;
  auto pushRegions = [&](Operation *op) {
    for (Region &region : op->getRegions())
      for (Block &block : llvm::reverse(region))
        worklist.push_back(&block);
  };
  pushRegions(root);
  while (!worklist.empty()) {
    Block *block = worklist.pop_back_val();
    for (Operation &op : llvm::make_early_inc_range(*block)) {
      if (op.getNumResults() != 0) {
        bool replacedAll = true;
        for (Value result : op.getResults())
          replacedAll &= replaceWithConstant(folder, store, result);
        if (replacedAll && isOpTriviallyDead(&op)) {
          op.erase();
          continue;
        }
      }
      pushRegions(&op);
    }
    for (BlockArgument argument : block->getArguments())
      replaceWithConstant(folder, store, argument);
  }
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createSCCPPass() {
  return std::make_unique<SCCP>();
}
