//===- DeadArgumentElimination.cpp - Arguments nothing observes -----------===//
//
// The interprocedural dead-argument analysis over function values, with
// return values always live: an argument is live when it reaches a return,
// a side effect, a terminator or a call other than zado.call, or an argument
// of a callee that is live. Arguments that only feed other dead arguments go
// together. Functions whose calls cannot all be rewritten (exported,
// external, address-taken, called by another call operation) keep all.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include <map>
#include <set>

namespace V::ZADO {
#define GEN_PASS_DEF_DEADARGUMENTELIMINATION
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
// Carries the outcome of rewriteSignature to rewriteCalls, which reads it from the callee's side.
// While signatureChanged is false, keptIndices is empty and must not be taken as "no argument
// kept".
struct DeadArgNode : FunctionNode {
  bool signatureChanged = false;
  SmallVector<unsigned> keptIndices;
};

// The cast holds because the node factory in runOnOperation builds a DeadArgNode for each FuncOp
// it accepts.
DeadArgNode &asNode(FunctionNode *node) {
  return *static_cast<DeadArgNode *>(node);
}

/// An argument or a return value of a function.
using ValueRef = std::tuple<Operation *, unsigned, bool>;

// The last field is true for an argument and false for a return value, so argument 0 and result 0
// of one function are distinct keys.
ValueRef argumentOf(Operation *function, unsigned index) {
  return {function, index, true};
}

class Liveness {
public:
  // Makes every argument and result live at once. The values are not added to liveValues; isLive
  // finds them through liveFunctions, so both sets must be consulted.
  void markFunctionLive(Operation *function) {
    if (!liveFunctions.insert(function).second)
      return;
    auto func = cast<FuncOp>(function);
    for (unsigned i = 0, e = func.getFunctionType().getNumInputs(); i < e; ++i)
      propagate(argumentOf(function, i));
    for (unsigned i = 0, e = func.getFunctionType().getNumResults(); i < e; ++i)
      propagate({function, i, false});
  }
  void markLive(ValueRef value) {
    if (isLive(value))
      return;
    // Inserting before propagating ends the recursion on cycles, since a value met again is
    // already live.
    liveValues.insert(value);
    propagate(value);
  }
  bool isLive(ValueRef value) const {
    return liveValues.count(value) || liveFunctions.count(std::get<0>(value));
  }
  bool isFunctionLive(Operation *function) const {
    return liveFunctions.count(function);
  }
  // Records that `value` becomes live once `use` does. `use` must not be live yet: propagate runs
  // when a value turns live, so an edge added later would never fire.
  void addUse(ValueRef use, ValueRef value) { uses.emplace(use, value); }

private:
  // Wakes the values waiting on this one. If f passes its argument a to g's argument 0 and f is
  // surveyed first, the edge g.0 -> f.a is stored; when g.0 later proves live, f.a follows.
  void propagate(ValueRef value) {
    auto [begin, end] = uses.equal_range(value);
    // The targets are copied out and their edges erased first, because markLive recurses into
    // propagate and changes `uses` while this loop runs.
    SmallVector<ValueRef> reached;
    for (auto it = begin; it != end; ++it)
      reached.push_back(it->second);
    uses.erase(begin, end);
    for (ValueRef next : reached)
      markLive(next);
  }

  std::set<Operation *> liveFunctions;
  std::set<ValueRef> liveValues;
  std::multimap<ValueRef, ValueRef> uses;
};

// MaybeLive means no live use was found directly; the answer then rests on the callee arguments
// that survey collected.
enum class SurveyResult { Live, MaybeLive };

struct DeadArgumentElimination
    : V::ZADO::impl::DeadArgumentEliminationBase<DeadArgumentElimination> {
  Liveness liveness;

  /// Follows one use of an argument of `caller` through pure operations.
  /// Every use is looked at once, so each operand of a call that the value
  /// reaches is collected, even when one call receives it twice.
  SurveyResult survey(FunctionNode &caller, OpOperand &start,
                      SmallVectorImpl<ValueRef> &maybeLiveUses) {
    SmallVector<OpOperand *> worklist{&start};
    // Keyed by operand, not by operation, so add(x, x) has both its operands visited while shared
    // or cyclic paths are still walked only once.
    llvm::SmallPtrSet<OpOperand *, 16> visited;
    while (!worklist.empty()) {
      OpOperand *use = worklist.pop_back_val();
      if (!visited.insert(use).second)
        continue;
      Operation *owner = use->getOwner();
      if (isa<ReturnOp>(owner))
        return SurveyResult::Live;
      if (isa<ZADOCallOpInterface>(owner) && !isa<CallOp>(owner))
        return SurveyResult::Live;
      if (isa<CallOp>(owner)) {
        auto site = llvm::find_if(caller.callSites, [&](auto &site) {
          return site.call == owner;
        });
        // Without a recorded call site the callee is not known, so its argument cannot be tracked
        // and the value has to count as live.
        if (site == caller.callSites.end())
          return SurveyResult::Live;
        ValueRef calleeArg =
            argumentOf(site->callee->function, use->getOperandNumber());
        if (liveness.isLive(calleeArg))
          return SurveyResult::Live;
        maybeLiveUses.push_back(calleeArg);
      } else if (!mlir::isPure(owner) || owner->hasTrait<OpTrait::IsTerminator>() ||
                 !owner->isRegistered()) {
        return SurveyResult::Live;
      }
      // Results of a zado.call are followed as well. For r = g(x) with r returned, x is live in
      // the caller even if g ignores it.
      for (OpResult result : owner->getResults())
        for (OpOperand &next : result.getUses())
          worklist.push_back(&next);
    }
    return SurveyResult::MaybeLive;
  }

  void surveyFunction(FunctionNode &node) {
    auto func = cast<FuncOp>(node.function);
    if (liveness.isFunctionLive(func))
      return;
    if (func.getExportKind() == ExportKind::exported || func.getExternal() ||
        func.getBodyRegion().empty())
      return liveness.markFunctionLive(func);
    // A single call through another call operation pins the whole signature. rewriteCalls relies
    // on this when it casts each call to CallOp.
    for (FunctionNode *caller : node.callers)
      for (const FunctionNode::CallSite &site : caller->callSites)
        if (site.callee == &node && !isa<CallOp>(site.call))
          return liveness.markFunctionLive(func);
    for (unsigned i = 0, e = func.getFunctionType().getNumResults(); i < e; ++i)
      liveness.markLive({func, i, false});
    for (BlockArgument argument : func.getBodyRegion().getArguments()) {
      ValueRef self = argumentOf(func, argument.getArgNumber());
      SmallVector<ValueRef> maybeLiveUses;
      // Stopping at the first live use may leave maybeLiveUses incomplete, which is harmless
      // because the list is only turned into edges when no use was live.
      bool live = llvm::any_of(argument.getUses(), [&](OpOperand &use) {
        return survey(node, use, maybeLiveUses) == SurveyResult::Live;
      });
      if (live || llvm::any_of(maybeLiveUses, [&](ValueRef use) {
            return liveness.isLive(use);
          })) {
        liveness.markLive(self);
        continue;
      }
      // Arguments that never get woken through these edges stay dead. An argument that a function
      // only hands to itself in a recursive call waits on itself and is therefore removed.
      for (ValueRef use : maybeLiveUses)
        liveness.addUse(use, self);
    }
  }

  /// Functions named by a symbol constant anywhere but a zado.call's callee
  /// may be called in ways this pass cannot rewrite.
  void markAddressTakenLive(ModuleOp module, SymbolTable &symbols) {
    AttrTypeWalker walker;
    walker.addWalk([&](SymbolConstantAttr constant) {
      if (auto func = dyn_cast_or_null<FuncOp>(
              symbols.lookup(constant.getSymbol().getRootReference())))
        liveness.markFunctionLive(func);
    });
    SmallVector<NamedAttribute, 8> attrs;
    module.walk([&](Operation *op) {
      if (isa<CallOp>(op))
        return;
      V::getOrderedAttributes(op, attrs);
      for (NamedAttribute attr : attrs)
        walker.walk(attr.getValue());
      for (Type type : op->getResultTypes())
        walker.walk(type);
      for (Region &region : op->getRegions())
        if (!region.empty())
          for (Type type : region.front().getArgumentTypes())
            walker.walk(type);
    });
  }

  // Runs in parallel over the functions, so it may only read `liveness` and change its own
  // function and node. Calls to this function are left for rewriteCalls.
  void rewriteSignature(DeadArgNode &node) {
    auto func = cast<FuncOp>(node.function);
    if (liveness.isFunctionLive(func))
      return;
    Block &entry = func.getBodyRegion().front();
    FuncType type = func.getFuncTypeGenerator().getFuncType();
    ArrayRef<uint32_t> conventions = type.getArgConventions();
    SmallVector<Type> keptTypes;
    SmallVector<uint32_t> keptConventions;
    SmallVector<BlockArgument> kept;
    SetVector<Operation *> dead;
    for (BlockArgument argument : entry.getArguments()) {
      unsigned index = argument.getArgNumber();
      if (liveness.isLive(argumentOf(func, index))) {
        kept.push_back(argument);
        keptTypes.push_back(argument.getType());
        // A convention list shorter than the inputs is padded with 0, which keeps one entry per
        // kept type.
        keptConventions.push_back(index < conventions.size() ? conventions[index] : 0);
        continue;
      }
      // Gathers the pure operations fed by a dead argument. An operation that also takes a live
      // argument is included, since survey showed that its result reaches nothing live. Calls are
      // left out, so the call pointers held in the graph stay valid for rewriteCalls.
      SmallVector<Operation *> worklist(argument.getUsers());
      while (!worklist.empty()) {
        Operation *user = worklist.pop_back_val();
        if (!mlir::isPure(user) || isa<ZADOCallOpInterface>(user) ||
            !dead.insert(user))
          continue;
        for (Operation *next : user->getUsers())
          worklist.push_back(next);
      }
    }
    unsigned oldCount = entry.getNumArguments();
    // Nothing was dead, so the function stays untouched and signatureChanged stays false, which
    // makes rewriteCalls skip its calls.
    if (kept.size() == type.getInputs().size())
      return;

    auto functionType = FunctionType::get(&getContext(), keptTypes,
                                          type.getResults());
    auto generator = GeneratorType::getForFuncType(
        {}, functionType, keptConventions, type.getFlags(), type.getMetadata(),
        func.getFuncTypeGenerator().getPogList(), type.getPogList());
    func.setFuncTypeGenerator(cast<FuncTypeGeneratorType>(generator));
    // Replacements are appended behind the old arguments so that old indices hold until the end.
    // With (a, b, c) and b dead, the block grows to (a, b, c, a', c'), keptIndices is [0, 2], and
    // erasing the first three leaves (a', c').
    for (BlockArgument argument : kept) {
      BlockArgument replacement =
          entry.addArgument(argument.getType(), argument.getLoc());
      argument.replaceAllUsesWith(replacement);
      node.keptIndices.push_back(argument.getArgNumber());
    }
    ArrayAttr argMetadata = func.getLLVMArgMetadataAttr();
    // Metadata is filtered only when it has one entry per old argument; otherwise the old indices
    // would not match it and it is left alone.
    if (argMetadata && argMetadata.size() == oldCount) {
      SmallVector<Attribute> entries;
      for (unsigned index : node.keptIndices)
        entries.push_back(argMetadata[index]);
      func.setLLVMArgMetadataAttr(ArrayAttr::get(&getContext(), entries));
    }
    // All links are cut before anything is erased, because dead operations use each other and an
    // operation must have no uses left when it is erased.
    for (Operation *op : dead) {
      for (OpResult result : op->getResults())
        result.dropAllUses();
      op->dropAllReferences();
    }
    for (Operation *op : dead)
      op->erase();
    // Calls that passed a dead argument on are left with null operands here. The callee's matching
    // argument is dead too, so rewriteCalls replaces those calls without reading these operands.
    for (unsigned i = 0; i < oldCount; ++i)
      entry.getArgument(i).dropAllUses();
    entry.eraseArguments(0, oldCount);
    node.signatureChanged = true;
  }

  void rewriteCalls(FunctionNode &node) {
    for (const FunctionNode::CallSite &site : node.callSites) {
      DeadArgNode &callee = asNode(site.callee);
      if (!callee.signatureChanged)
        continue;
      auto call = cast<CallOp>(site.call);
      OpBuilder builder(call);
      SmallVector<Value> operands;
      // Indices refer to the old operand list. Only kept positions are read, as dropped ones may
      // already be null.
      for (unsigned index : callee.keptIndices)
        operands.push_back(call->getOperand(index));
      auto calleeFunc = cast<FuncOp>(callee.function);
      auto newCall = CallOp::create(
          builder, call.getLoc(), calleeFunc.getFunctionType().getResults(),
          cast<SymbolConstantAttr>(getFuncSymbolConstant(calleeFunc)),
          TailKind::none, operands);
      call->replaceAllUsesWith(newCall->getResults());
      call->dropAllReferences();
      // The call site in the graph now points to an erased operation, so sites of rewritten calls
      // must not be used after this.
      call->erase();
    }
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &symbols = getAnalysis<SymbolTable>();
    FunctionGraph graph(module, symbols, [](Operation *op) {
      return isa<FuncOp>(op) ? std::make_unique<DeadArgNode>() : nullptr;
    });
    graph.collectEdges([&](Operation *op, FunctionNode &) {
      return graph.lookupDefinedCallee(op);
    });
    markAddressTakenLive(module, symbols);
    // Runs sequentially because every survey may change the shared liveness state. It must finish
    // for all functions before any signature is rewritten, since a later function can still turn
    // an earlier argument live.
    for (auto &node : graph.nodes)
      surveyFunction(*node);
    bool changed = false;
    V::forEachIndex(&getContext(), graph.nodes.size(), [&](size_t index) {
      rewriteSignature(asNode(graph.nodes[index].get()));
    });
    for (auto &node : graph.nodes)
      changed |= asNode(node.get()).signatureChanged;
    if (!changed)
      return markAllAnalysesPreserved();
    // Needs a second pass after all signatures are done: a caller reads signatureChanged,
    // keptIndices and the new type of its callees, which other workers write in the first pass.
    V::forEachIndex(&getContext(), graph.nodes.size(),
                    [&](size_t index) { rewriteCalls(*graph.nodes[index]); });
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createDeadArgumentEliminationPass() {
  return std::make_unique<DeadArgumentElimination>();
}
