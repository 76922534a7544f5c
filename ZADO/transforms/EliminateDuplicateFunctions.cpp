//===- EliminateDuplicateFunctions.cpp - Calls to one of equal functions --===//
//
// Elaboration often makes functions that differ only in name. Callees are
// handled before their callers: a function's calls are redirected to the
// representative of their callee's class before the function itself is
// hashed, so equal callers of equal callees collapse in the same run. The
// functions left without callers go with the next dead-symbol elimination.
//
// Functions are handled level by level (a level's callees all lie in lower
// levels). Equal functions always share a level, since their redirected calls
// name the same representatives, so within a level the redirection and the
// hashing run in parallel and only the choice of representatives runs in
// module order: the first of equal functions in the module represents them,
// whatever the number of threads.
//
// Why equal functions share a level: a function's level is one above the
// highest level of the scheduled functions it calls (none: level 0). Two
// equal functions make the same calls once redirected, so each callee of one
// is, at the same call, a function of the same class as the other's (a
// function on a call cycle is never redirected nor a representative, so it
// is called by both). By induction from level 0, functions of one class
// share a level, and so do their callers.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"

#include <algorithm>

namespace V::ZADO {
#define GEN_PASS_DEF_ELIMINATEDUPLICATEFUNCTIONS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
struct DedupNode : FunctionNode {
  /// Scheduled callees whose level is not known yet.
  unsigned waitingFor = 0;
  /// Scheduled callers, each once.
  SmallVector<DedupNode *, 4> dependents;
  bool scheduled = false;
  unsigned level = 0;
  unsigned hash = 0;
  /// No other function of the level has this one's shape key, so none
  /// equals it: it is neither hashed nor compared.
  bool shapeUnique = false;
  /// The first function of this one's class in module order; set once the
  /// function's level has been handled.
  DedupNode *representative = nullptr;
  /// The callee attribute naming this function, made once it represents
  /// another function (its name and type stay as they are in this pass).
  TypedAttr calleeAttr;
};

DedupNode &asNode(FunctionNode *node) { return *static_cast<DedupNode *>(node); }

/// Gives \p visit a function's attributes other than its name, as the
/// function holds them: its discardable ones as their dictionary, then each
/// inherent one (null when absent) under the names its kind lists, in that
/// order. Functions are of one kind, whose inherent attributes are
/// properties: two of them have the same attributes but for their names
/// exactly when they give the same sequence, without the attributes being
/// gathered and sorted by name first.
template <typename VisitFn>
void forEachAttributeButName(Operation *function, VisitFn visit) {
  visit(StringAttr(), Attribute(function->getRawDictionaryAttrs()));
  OperationName kind = function->getName();
  for (StringAttr name : kind.getAttributeNames())
    if (name != SymbolTable::getSymbolAttrName())
      visit(name, kind.getInherentAttr(function, name.getValue())
                      .value_or(Attribute()));
}

bool haveEqualAttributesButName(Operation *lhs, Operation *rhs) {
  if (lhs->getName() != rhs->getName())
    return false;
  SmallVector<Attribute, 16> lhsAttrs;
  forEachAttributeButName(
      lhs, [&](StringAttr, Attribute value) { lhsAttrs.push_back(value); });
  unsigned index = 0;
  bool equal = true;
  forEachAttributeButName(rhs, [&](StringAttr, Attribute value) {
    equal = equal && value == lhsAttrs[index++];
  });
  return equal;
}

/// Equal functions hash equally: everything but the name and the
/// function's own location, which the equality ignores too.
unsigned hashFunction(Operation *function) {
  llvm::hash_code hash = 0;
  forEachAttributeButName(function, [&](StringAttr name, Attribute value) {
    hash = llvm::hash_combine(hash, name.getAsOpaquePointer(),
                              value.getAsOpaquePointer());
  });
  Region &body = function->getRegion(0);
  if (body.empty())
    return hash;
  // Functions that differ only in where their arguments come from are not
  // equal; hashing that keeps them from sharing one probe sequence.
  for (BlockArgument argument : body.front().getArguments())
    hash = llvm::hash_combine(hash, argument.getType().getAsOpaquePointer(),
                              argument.getLoc().getAsOpaquePointer());
  for (Operation &op : body.front())
    op.walk<WalkOrder::PostOrder>([&](Operation *nested) {
      hash = llvm::hash_combine(
          hash, OperationEquivalence::computeHash(
                    nested, OperationEquivalence::ignoreHashValue,
                    OperationEquivalence::ignoreHashValue,
                    OperationEquivalence::None));
    });
  return hash;
}

/// What equal functions share and costs nothing to take: the locations of
/// the first and the last operation of the entry block. The equality
/// compares the operations pairwise, in order and with their locations, so
/// equal functions have equal keys, while functions made from different
/// source, nearly all of a program's own, differ in them. A function without
/// a body or with an empty entry block has the null key.
using ShapeKey = std::pair<const void *, const void *>;
ShapeKey getShapeKey(Operation *function) {
  Region &body = function->getRegion(0);
  if (body.empty() || body.front().empty())
    return {nullptr, nullptr};
  Block &entry = body.front();
  return {entry.front().getLoc().getAsOpaquePointer(),
          entry.back().getLoc().getAsOpaquePointer()};
}

bool areFunctionsEqual(Operation *lhs, Operation *rhs) {
  if (lhs == rhs)
    return true;
  if (!haveEqualAttributesButName(lhs, rhs))
    return false;
  return OperationEquivalence::isRegionEquivalentTo(
      &lhs->getRegion(0), &rhs->getRegion(0), OperationEquivalence::None);
}

/// The functions a level needs at least for its work to go to the
/// context's threads: below that, waking the workers costs more than they
/// take over.
constexpr size_t kParallelLevelFunctions = 64;

struct EliminateDuplicateFunctions
    : V::ZADO::impl::EliminateDuplicateFunctionsBase<EliminateDuplicateFunctions> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &symbols = getAnalysis<SymbolTable>();
    FunctionGraph graph(module, symbols, [](Operation *op) {
      return isa<FuncOp>(op) ? std::make_unique<DedupNode>() : nullptr;
    });
    graph.collectEdges([&](Operation *op, FunctionNode &) {
      return graph.lookupDefinedCallee(op);
    });
    graph.computeComponents();

    // Functions on a call cycle are neither redirected nor representatives;
    // nobody waits for them.
    SmallVector<DedupNode *> worklist;
    for (auto &component : graph.components)
      if (!component->isRoot() && !component->recursive) {
        asNode(component->nodes.front()).scheduled = true;
        worklist.push_back(&asNode(component->nodes.front()));
      }
    for (DedupNode *node : worklist) {
      llvm::SmallPtrSet<FunctionNode *, 4> callees;
      for (const FunctionNode::CallSite &site : node->callSites)
        if (asNode(site.callee).scheduled && callees.insert(site.callee).second) {
          ++node->waitingFor;
          asNode(site.callee).dependents.push_back(node);
        }
    }

    // Levels in topological order; each level in module order.
    DenseMap<Operation *, unsigned> position;
    for (auto [index, op] : llvm::enumerate(module.getBody()->getOperations()))
      position[&op] = index;
    SmallVector<DedupNode *> order;
    for (DedupNode *node : worklist)
      if (node->waitingFor == 0)
        order.push_back(node);
    SmallVector<SmallVector<DedupNode *>> levels;
    for (size_t i = 0; i < order.size(); ++i) {
      DedupNode *node = order[i];
      if (levels.size() <= node->level)
        levels.resize(node->level + 1);
      levels[node->level].push_back(node);
      for (DedupNode *dependent : node->dependents) {
        dependent->level = std::max(dependent->level, node->level + 1);
        if (--dependent->waitingFor == 0)
          order.push_back(dependent);
      }
    }

    std::atomic<uint64_t> replaced{0};
    DenseMap<unsigned, SmallVector<DedupNode *, 1>> classes;
    for (SmallVector<DedupNode *> &level : levels) {
      llvm::sort(level, [&](DedupNode *lhs, DedupNode *rhs) {
        return position.lookup(lhs->function) < position.lookup(rhs->function);
      });
      // A function alone in its level equals no other: a function equal to
      // it would share its level. It is not hashed (a program's `main`,
      // often the only function of the last level, is much of the module).
      bool alone = level.size() == 1;
      // Likewise a function whose shape key is its own in the level. The
      // keys are read before the calls are redirected, which changes no
      // location.
      if (!alone) {
        DenseMap<ShapeKey, unsigned> shapes;
        SmallVector<ShapeKey> keys;
        keys.reserve(level.size());
        for (DedupNode *node : level)
          ++shapes[keys.emplace_back(getShapeKey(node->function))];
        for (auto [node, key] : llvm::zip_equal(level, keys))
          node->shapeUnique = key.first && shapes.lookup(key) == 1;
      }
      // Callees lie in earlier levels, whose representatives are settled.
      // The work per function is a few thousand instructions, less than a
      // task of its own costs: one task per worker takes the level's
      // functions in turn. A smaller level is done on this thread: past the
      // leaves, a program's levels hold a few dozen functions or fewer.
      size_t workers =
          level.size() < kParallelLevelFunctions
              ? 1
              : V::getWorkerCount(&getContext(), level.size());
      auto redirectAndHash = [&](size_t, size_t index) {
        DedupNode *node = level[index];
        for (const FunctionNode::CallSite &site : node->callSites) {
          DedupNode *representative = asNode(site.callee).representative;
          if (!representative || representative == site.callee)
            continue;
          cast<ZADOCallOpInterface>(site.call)
              .setCallee(representative->calleeAttr);
          replaced.fetch_add(1, std::memory_order_relaxed);
        }
        if (!alone && !node->shapeUnique)
          node->hash = hashFunction(node->function);
      };
      V::runWorkers(&getContext(), level.size(), workers, redirectAndHash);
      if (alone) {
        level.front()->representative = level.front();
        continue;
      }
      for (DedupNode *node : level) {
        if (node->shapeUnique) {
          node->representative = node;
          continue;
        }
        SmallVector<DedupNode *, 1> &candidates = classes[node->hash];
        auto equal = llvm::find_if(candidates, [&](DedupNode *candidate) {
          return areFunctionsEqual(candidate->function, node->function);
        });
        if (equal != candidates.end()) {
          node->representative = *equal;
          if (!(*equal)->calleeAttr)
            (*equal)->calleeAttr = getFuncSymbolConstant((*equal)->function);
          continue;
        }
        node->representative = node;
        candidates.push_back(node);
      }
    }
    numDeduped += replaced.load();
    if (replaced.load() == 0)
      markAllAnalysesPreserved();
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createEliminateDuplicateFunctionsPass() {
  return std::make_unique<EliminateDuplicateFunctions>();
}
