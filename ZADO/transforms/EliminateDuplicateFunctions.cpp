//===- EliminateDuplicateFunctions.cpp - Calls to one of equal functions --===//
//
// Elaboration often makes functions that differ only in name. Callees are
// handled before their callers: a function's calls are redirected to the
// representative of their callee's class before the function itself is
// hashed, so equal callers of equal callees collapse in the same run. The
// functions left without callers go with the next dead-symbol elimination.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseSet.h"

namespace V::ZADO {
#define GEN_PASS_DEF_ELIMINATEDUPLICATEFUNCTIONS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
struct DedupNode : FunctionNode {
  /// Scheduled callees not finished yet.
  std::atomic<unsigned> waitingFor{0};
  /// Scheduled callers, each once.
  SmallVector<DedupNode *, 4> dependents;
  bool scheduled = false;
};

DedupNode &asNode(FunctionNode *node) { return *static_cast<DedupNode *>(node); }

/// Equal functions hash equally: everything but the name and the
/// function's own location, which the equality ignores too.
unsigned hashFunction(Operation *function) {
  llvm::hash_code hash = 0;
  for (NamedAttribute attr : function->getAttrDictionary())
    if (attr.getName() != SymbolTable::getSymbolAttrName())
      hash = llvm::hash_combine(hash, attr.getName().getAsOpaquePointer(),
                                attr.getValue().getAsOpaquePointer());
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

bool areFunctionsEqual(Operation *lhs, Operation *rhs) {
  if (lhs == rhs)
    return true;
  if (lhs == llvm::DenseMapInfo<Operation *>::getEmptyKey() ||
      lhs == llvm::DenseMapInfo<Operation *>::getTombstoneKey() ||
      rhs == llvm::DenseMapInfo<Operation *>::getEmptyKey() ||
      rhs == llvm::DenseMapInfo<Operation *>::getTombstoneKey())
    return false;
  ArrayRef<NamedAttribute> lhsAttrs = lhs->getAttrDictionary().getValue();
  ArrayRef<NamedAttribute> rhsAttrs = rhs->getAttrDictionary().getValue();
  if (lhsAttrs.size() != rhsAttrs.size())
    return false;
  for (auto [left, right] : llvm::zip(lhsAttrs, rhsAttrs)) {
    if (left.getName() == SymbolTable::getSymbolAttrName())
      continue;
    if (left != right)
      return false;
  }
  return OperationEquivalence::isRegionEquivalentTo(
      &lhs->getRegion(0), &rhs->getRegion(0), OperationEquivalence::None);
}

struct FunctionEquality : llvm::DenseMapInfo<Operation *> {
  static unsigned getHashValue(const Operation *function) {
    return hashFunction(const_cast<Operation *>(function));
  }
  static bool isEqual(const Operation *lhs, const Operation *rhs) {
    return areFunctionsEqual(const_cast<Operation *>(lhs),
                             const_cast<Operation *>(rhs));
  }
};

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
          node->waitingFor.fetch_add(1);
          asNode(site.callee).dependents.push_back(node);
        }
    }

    std::mutex mutex;
    llvm::DenseSet<Operation *, FunctionEquality> canonical;
    uint64_t replaced = 0;
    TaskGroup group(getPassCPUDevice(&getContext()));
    std::function<void(DedupNode &)> process = [&](DedupNode &node) {
      for (const FunctionNode::CallSite &site : node.callSites) {
        Operation *callee = site.callee->function;
        Operation *representative = nullptr;
        {
          std::lock_guard<std::mutex> guard(mutex);
          auto it = canonical.find(callee);
          if (it != canonical.end() && *it != callee) {
            representative = *it;
            ++replaced;
          }
        }
        if (representative)
          cast<ZADOCallOpInterface>(site.call)
              .setCallee(getFuncSymbolConstant(representative));
      }
      {
        std::lock_guard<std::mutex> guard(mutex);
        canonical.insert(node.function);
      }
      for (DedupNode *dependent : node.dependents)
        if (dependent->waitingFor.fetch_sub(1) == 1)
          group.enqueue([&process, dependent] { process(*dependent); });
    };
    // Functions without scheduled callees run here in work-list order, so
    // the first of equal leaves in the module becomes the representative.
    SmallVector<DedupNode *> ready;
    for (DedupNode *node : worklist)
      if (node->waitingFor.load() == 0)
        ready.push_back(node);
    for (DedupNode *node : ready)
      process(*node);
    group.wait();
    numDeduped += replaced;
    if (replaced == 0)
      markAllAnalysesPreserved();
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createEliminateDuplicateFunctionsPass() {
  return std::make_unique<EliminateDuplicateFunctions>();
}
