//===- AutomaticInline.cpp - Inlining of concrete functions ---------------===//
//
// After elaboration every call of an always-inline function is inlined, and
// calls of functions smaller than the optimisation level's threshold. A
// function is processed once everything it may take in is complete (its own
// calls inlined and the inner pipeline run on it), so each body is copied in
// its final form; independent functions go in parallel. Recursion among
// always-inline functions cannot be inlined and is an error. Functions whose
// every call was inlined, and that nothing else names, go at the end.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/zado/ZADOInlining.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOPassManagers.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SCCIterator.h"

#include <array>
#include <optional>
#include <utility>

namespace V::ZADO {
#define GEN_PASS_DEF_AUTOMATICINLINE
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// The name of the attribute that holds a deferred location update.
constexpr StringLiteral kDebugUpdateMarker = "inliner_debuginfo_update";

bool isAlwaysInline(InlineLevel level) {
  return level == InlineLevel::always_inline ||
         level == InlineLevel::always_inline_no_debug ||
         level == InlineLevel::always_inline_builtin;
}

struct InlineNode : FunctionNode {
  InlineLevel level = InlineLevel::none;
  std::atomic<uint64_t> callSiteCount{0};
  std::atomic<uint64_t> inlinedCount{0};
  llvm::SmallPtrSet<FunctionNode *, 8> sccPeers;
  bool reachable = false;
  std::atomic<int64_t> inlineCost{-1};
  /// Whether the body ends in its only return: 1 or 0, -1 until asked.
  std::atomic<int> endsInOnlyReturn{-1};
  /// Callees this node waits for that have not finished yet.
  std::atomic<unsigned> waiting{0};
  /// Nodes that wait for this one, each once.
  SmallVector<InlineNode *, 4> dependents;
  /// Set once this function failed its pipeline or verification, or waited
  /// for a callee that did: its body may be invalid, so no pass runs on it
  /// and no caller inlines it.
  std::atomic<bool> invalid{false};
  /// Set once this function's own pipeline or verification failed; read
  /// when every function has run.
  bool failedItself = false;

  FuncOp getFunc() const { return cast<FuncOp>(function); }
};

InlineNode &asNode(FunctionNode *node) {
  return *static_cast<InlineNode *>(node);
}

/// Whether `node` waits for `callee`, which it may take in, before it runs.
/// Without a size threshold only an always-inline callee is taken in, so a
/// function that calls many others (a `main`) need not wait for all of them
/// and run alone at the end.
bool waitsFor(InlineNode &node, InlineNode &callee, bool inlinesBySize) {
  if (isAlwaysInline(callee.level))
    return true;
  return inlinesBySize && !node.sccPeers.contains(&callee) && &callee != &node &&
         callee.reachable;
}

/// The functions that would not have run had each waited for every callee
/// it may take in by size: a callee that failed, or that did not run, stops
/// the callers waiting for it. Asked after a failure, so that a run without
/// a threshold reports what it reported when it waited for all of them.
llvm::DenseSet<InlineNode *> findSkippedWhenWaitingForAll(FunctionGraph &graph) {
  llvm::DenseSet<InlineNode *> skipped;
  // The waits form no cycle: each round settles the callers of the last.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto &entry : graph.nodes) {
      InlineNode &node = asNode(entry.get());
      if (skipped.contains(&node))
        continue;
      for (const FunctionNode::CallSite &site : node.callSites) {
        InlineNode &callee = asNode(site.callee);
        if (waitsFor(node, callee, /*inlinesBySize=*/true) &&
            (callee.failedItself || skipped.contains(&callee))) {
          skipped.insert(&node);
          changed = true;
          break;
        }
      }
    }
  }
  return skipped;
}

/// Starts the nodes that became ready together, those with the most call
/// sites first: the inlining into a large caller is the longest task, and
/// started behind the others it would run alone at the end.
void enqueueLargestFirst(SmallVectorImpl<InlineNode *> &ready,
                         llvm::function_ref<void(InlineNode *)> enqueue) {
  llvm::sort(ready, [](InlineNode *lhs, InlineNode *rhs) {
    if (lhs->callSites.size() != rhs->callSites.size())
      return lhs->callSites.size() > rhs->callSites.size();
    return lhs->index < rhs->index;
  });
  for (InlineNode *node : ready)
    enqueue(node);
}

/// The call filter shared by both graphs: a call whose symbol-constant
/// callee names, by a flat reference, a function of the graph.
FunctionNode *lookupFlatCallee(FunctionGraph &graph, Operation *op) {
  return graph.lookupCallee(op, /*flatOnly=*/true);
}

/// Makes the root stand for `roots` only, so the component search visits
/// what they reach.
void setRoots(FunctionGraph &graph, llvm::function_ref<bool(InlineNode &)> isRoot) {
  graph.root.callSites.clear();
  for (auto &node : graph.nodes)
    if (isRoot(asNode(node.get())))
      graph.root.callSites.push_back({nullptr, node.get()});
}

std::unique_ptr<FunctionNode> makeInlineNode(Operation *op) {
  auto func = dyn_cast<FuncOp>(op);
  if (!func)
    return nullptr;
  auto node = std::make_unique<InlineNode>();
  node->level = func.getInlineLevel();
  return node;
}

struct AutomaticInline
    : V::ZADO::impl::AutomaticInlineBase<AutomaticInline> {
  using AutomaticInlineBase::AutomaticInlineBase;
  AutomaticInline() = default;

  AutomaticInline(const AutomaticInlineOptions &options,
                  FuncPipelineBuilder builder)
      : AutomaticInlineBase(options), builder(std::move(builder)) {}
  AutomaticInline(const AutomaticInline &other)
      : AutomaticInlineBase(other), builder(other.builder) {}

  LogicalResult initialize(MLIRContext *context) override;
  void getDependentDialects(DialectRegistry &registry) const override;
  void runOnOperation() override;

private:
  /// Fills `pm` with the inner pipeline; false after a parse error.
  bool populate(OpPassManager &pm) const;
  bool checkAlwaysInlineRecursion(ModuleOp module, SymbolTable &symbols,
                                  FunctionGraph &calls);
  void reportRecursion(CallGraphSCC &component);

  struct RunState;
  void inlineNode(InlineNode &node, RunState &state);
  void finishNode(InlineNode &node, RunState &state);
  /// Inlines into and finishes `node`, its diagnostics held for its index.
  void runNode(InlineNode &node, RunState &state);
  bool canErase(InlineNode &node, const llvm::DenseSet<StringAttr> *referenced);

  FuncPipelineBuilder builder;
};

namespace {
/// The run whose first verification of a function the current thread is
/// doing, or null: that run's handler drops what the verifier emits.
thread_local const void *quietVerification = nullptr;
} // namespace

struct AutomaticInline::RunState {
  std::optional<StringRef> marker;
  bool updateEnabled = true;
  bool atLevelZero = false;
  int64_t threshold = 0;
  std::atomic<bool> failed{false};
  TaskGroup &group;
  PerThreadPassManagers &passManagers;
  /// Each function's diagnostics, shown in module order once all have run.
  V::HeldItemDiagnostics &held;
};

bool AutomaticInline::populate(OpPassManager &pm) const {
  if (builder) {
    builder(pm);
    return true;
  }
  return succeeded(parsePassPipeline(funcPipeline, pm, llvm::errs()));
}

LogicalResult AutomaticInline::initialize(MLIRContext *) {
  if (!builder) {
    // A pipeline text that does not parse would leave every function
    // without its clean-up: fail instead of running half a pipeline.
    OpPassManager scratch(OpPassManager::Nesting::Explicit);
    return success(populate(scratch));
  }
  OpPassManager scratch(OpPassManager::Nesting::Explicit);
  builder(scratch);
  std::string text;
  llvm::raw_string_ostream os(text);
  scratch.printAsTextualPipeline(os);
  // The printed form is "any(" passes ")".
  funcPipeline = text.size() < 5 ? std::string() : text.substr(4, text.size() - 5);
  return success();
}

void AutomaticInline::getDependentDialects(DialectRegistry &registry) const {
  registry.insert<HLCF::HLCFDialect, DebugInfo::DebugInfoDialect>();
  OpPassManager scratch(OpPassManager::Nesting::Explicit);
  if (populate(scratch))
    scratch.getDependentDialects(registry);
}

//===----------------------------------------------------------------------===//
// Recursion among always-inline functions
//===----------------------------------------------------------------------===//

/// Whether the calls among always-inline functions form a cycle. Only such
/// a function can be on one, since every call on a cycle is to one; whether
/// a cycle exists does not depend on where a search enters it, so a plain
/// depth-first search over those functions settles the common case without
/// the component search that finds which cycle to report.
static bool hasAlwaysInlineCycle(FunctionGraph &calls) {
  enum : uint8_t { unseen, open, done };
  SmallVector<uint8_t> state(calls.nodes.size(), unseen);
  SmallVector<std::pair<FunctionNode *, size_t>> stack;
  for (auto &entry : calls.nodes) {
    if (!isAlwaysInline(asNode(entry.get()).level) ||
        state[entry->index] != unseen)
      continue;
    state[entry->index] = open;
    stack.push_back({entry.get(), 0});
    while (!stack.empty()) {
      auto &[node, next] = stack.back();
      if (next == node->callSites.size()) {
        state[node->index] = done;
        stack.pop_back();
        continue;
      }
      FunctionNode *callee = node->callSites[next++].callee;
      if (!isAlwaysInline(asNode(callee).level))
        continue;
      if (state[callee->index] == open)
        return true;
      if (state[callee->index] == unseen) {
        state[callee->index] = open;
        stack.push_back({callee, 0});
      }
    }
  }
  return false;
}

bool AutomaticInline::checkAlwaysInlineRecursion(ModuleOp module,
                                                 SymbolTable &symbols,
                                                 FunctionGraph &calls) {
  if (!hasAlwaysInlineCycle(calls))
    return true;
  // The calls of always-inline functions, taken from the graph of all calls
  // in its order (callers in node order, each caller's calls in the order
  // of its walk), as a walk of every body that kept only those would list
  // them.
  FunctionGraph graph(module, symbols, makeInlineNode);
  for (auto &entry : calls.nodes)
    for (const FunctionNode::CallSite &site : entry->callSites)
      if (isAlwaysInline(asNode(site.callee).level))
        FunctionGraph::addEdge(*graph.lookup(entry->function), site.call,
                               *graph.lookup(site.callee->function));
  setRoots(graph, [](InlineNode &node) {
    return node.callers.empty() ||
           node.getFunc().getExportKind() != ExportKind::not_exported ||
           isAlwaysInline(node.level);
  });
  graph.computeComponents();
  for (auto &component : graph.components)
    if (!component->isRoot() && component->recursive) {
      reportRecursion(*component);
      return false;
    }
  return true;
}

void AutomaticInline::reportRecursion(CallGraphSCC &component) {
  llvm::SmallPtrSet<FunctionNode *, 8> members(component.nodes.begin(),
                                               component.nodes.end());
  // The search entered the component at its last listed node; follow the
  // first call that stays in the component until a function repeats.
  SmallVector<const FunctionNode::CallSite *> path;
  llvm::SmallPtrSet<FunctionNode *, 8> seen;
  FunctionNode *current = component.nodes.back();
  seen.insert(current);
  for (;;) {
    const FunctionNode::CallSite *next = nullptr;
    for (const FunctionNode::CallSite &site : current->callSites)
      if (members.contains(site.callee)) {
        next = &site;
        break;
      }
    path.push_back(next);
    current = next->callee;
    if (!seen.insert(current).second)
      break;
  }
  InFlightDiagnostic diag = current->function->emitError(
      "function has recursive call to 'always_inline' function");
  for (auto [index, site] : llvm::enumerate(path)) {
    bool last = index + 1 == path.size();
    diag.attachNote(site->call->getLoc())
        << (last ? "call here recurses" : "through call here");
    diag.attachNote(site->callee->function->getLoc())
        << (last ? "back to function here"
                 : "to function marked 'always_inline' here");
  }
}

//===----------------------------------------------------------------------===//
// Per-function work
//===----------------------------------------------------------------------===//

/// Asked of a callee once it is final, so the answer holds for all its
/// callers; concurrent first askers compute the same answer.
static bool endsInOnlyReturn(InlineNode &callee) {
  int known = callee.endsInOnlyReturn.load();
  if (known < 0) {
    known = V::ZADO::endsInOnlyReturn(callee.function->getRegion(0));
    callee.endsInOnlyReturn.store(known);
  }
  return known == 1;
}

void AutomaticInline::inlineNode(InlineNode &node, RunState &state) {
  if (node.invalid.load())
    return;
  // One mapping serves every call site: a main that inlines thousands of
  // small helpers would otherwise allocate and free a table for each of
  // them. Only its values are emptied before each (IRMapping::clear keeps
  // the blocks and operations it mapped); nothing here looks those up, as
  // cloning a region maps each of its blocks before it uses them.
  IRMapping mapping;
  for (const FunctionNode::CallSite &site : node.callSites) {
    InlineNode &callee = asNode(site.callee);
    if (!isAlwaysInline(callee.level)) {
      if (node.sccPeers.contains(&callee) || &callee == &node ||
          !callee.reachable || callee.level != InlineLevel::none)
        continue;
      // No body is smaller than no operations: without a threshold (level
      // 0) the size of the callee decides nothing and is not counted.
      if (state.threshold <= 0)
        continue;
      int64_t cost = callee.inlineCost.load();
      if (cost < 0) {
        cost = countNonDebugInfoOps(callee.function);
        callee.inlineCost.exchange(cost);
      }
      if (cost >= state.threshold)
        continue;
    }
    Operation *call = site.call;
    Location calleeLoc = callee.function->getLoc();
    if (state.atLevelZero && DebugInfo::isFusedLocWithSubprogram(calleeLoc)) {
      OpBuilder builder(call);
      DebugInfo::LineTableLocOp::create(builder, call->getLoc());
    }
    mapping.clear();
    // A scope that is dissolved at once and whose locations stay as they
    // are is not made: the body goes straight in front of the call, as
    // dissolving would leave it.
    if (!state.updateEnabled && endsInOnlyReturn(callee) &&
        canInlineCallInPlace(call, callee.function->getRegion(0))) {
      inlineCallInPlace(mapping, call, callee.function->getRegion(0));
      callee.inlinedCount.fetch_add(1);
      continue;
    }
    InlinedCall inlined = inlineCallIntoScope(
        mapping, call, callee.function->getRegion(0), InlineMode::Clone);
    finishInlinedScope(inlined.scope, state.marker, state.updateEnabled,
                       inlined.canDissolve);
    callee.inlinedCount.fetch_add(1);
  }
}

void AutomaticInline::runNode(InlineNode &node, RunState &state) {
  state.held.runHolding(node.index, [&] {
    inlineNode(node, state);
    finishNode(node, state);
  });
}

void AutomaticInline::finishNode(InlineNode &node, RunState &state) {
  Operation *function = node.function;
  auto finishDependents = [&] {
    SmallVector<InlineNode *> ready;
    for (InlineNode *dependent : node.dependents) {
      if (node.invalid.load())
        dependent->invalid.store(true);
      if (dependent->waiting.fetch_sub(1) == 1)
        ready.push_back(dependent);
    }
    enqueueLargestFirst(ready, [&](InlineNode *dependent) {
      state.group.enqueue(
          [this, dependent, &state] { runNode(*dependent, state); });
    });
  };
  // A function that failed, or that calls one that did, has been reported
  // already; passes over an invalid body could only crash.
  if (node.invalid.load())
    return finishDependents();
  // Without optimisation the pipeline is empty: there is nothing to run.
  if (state.passManagers.hasPasses() &&
      failed(state.passManagers.getForCurrentThread().run(function))) {
    state.failed.store(true);
    node.failedItself = true;
    node.invalid.store(true);
    return finishDependents();
  }
  if (updateDebugInfo != DebugInfoUpdateMode::deferred) {
    // The first verification's diagnostics are dropped by the run's handler
    // (see runOnOperation); other tasks keep reporting theirs.
    const void *outer = std::exchange(quietVerification, &state);
    bool invalid = failed(verify(function));
    quietVerification = outer;
    if (invalid) {
      finishInlinedScope(function, std::nullopt, /*updateLocations=*/true,
                         /*canDissolve=*/false);
      if (failed(verify(function))) {
        state.failed.store(true);
        node.failedItself = true;
        node.invalid.store(true);
      }
    }
  }
  // Every caller copies this body as it stands now. Bodies inlined here that
  // folded to nothing leave their variables' descriptions behind, and each
  // copy would carry them on: a function built from a call tree that folds
  // away (compile-time recursion) would hold as many as the tree has calls.
  // Deferred updates have not placed the inlined operations yet, so only
  // immediate ones can tell which scopes hold code.
  if (updateDebugInfo == DebugInfoUpdateMode::immediate && !node.invalid.load())
    DebugInfo::eraseVariablesOfScopesWithoutCode(function);
  finishDependents();
}

bool AutomaticInline::canErase(InlineNode &node,
                               const llvm::DenseSet<StringAttr> *referenced) {
  FuncOp func = node.getFunc();
  if (func.getExportKind() != ExportKind::not_exported || func.getExternal())
    return false;
  uint64_t sites = node.callSiteCount.load(), inlined = node.inlinedCount.load();
  bool used = !(inlined == sites && sites != 0);
  if (used && node.reachable)
    return false;
  return !(referenced && referenced->contains(func.getSymNameAttr()));
}

/// The flat symbol names that the attributes of operations other than calls
/// reference, anywhere in the module: a function named there stays.
class NonCallReferences {
public:
  NonCallReferences() {
    walker.addWalk([this](SymbolRefAttr ref) {
      if (ref.getNestedReferences().empty())
        names.insert(ref.getRootReference());
      return WalkResult::skip();
    });
  }

  void collect(Operation *root) {
    auto visit = [&](Operation *op) { collectOwn(op); };
    V::walkInLine<WalkOrder::PostOrder>(root, visit);
  }

  void collectOwn(Operation *op) {
    if (isCall(op))
      return;
    // The names found are a set, whatever order the attributes come in, so
    // they need no sorting; only an unregistered operation's properties are
    // not visited unsorted. A plain builtin element (a number, a plain
    // string, a source position) names no symbol and is not walked.
    if (!V::hasUnnamedProperties(op)) {
      auto visit = [&](Attribute value) {
        if (!V::isPlainBuiltinElement(value))
          walker.walk<WalkOrder::PreOrder>(value);
        return true;
      };
      for (NamedAttribute attr : op->getRawDictionaryAttrs().getValue())
        visit(attr.getValue());
      // An operation whose properties equal those of the last one of its
      // kind looked into holds the same inherent attributes, whose names
      // are in the set already; the others are read through the
      // properties' writer, without a lookup by name for each.
      if (op->getPropertiesStorageSize() != 0 && op->getName().isRegistered() &&
          !lastLookedInto.equalsLast(op))
        (void)V::forEachInherentAttributeValue(op, visit, &inherentReader);
      return;
    }
    V::getOrderedAttributes(op, attrs);
    for (NamedAttribute attr : attrs)
      walker.walk<WalkOrder::PreOrder>(attr.getValue());
  }

  llvm::DenseSet<StringAttr> names;

private:
  /// Whether operations of \p op's kind are calls, asked once per kind: the
  /// registered dialects settle it for the whole run, and each lookup of the
  /// interface searched the operation's interfaces and then its dialect's.
  /// The kinds met lately stand in a slot each, by the name's address, in
  /// front of the table of all kinds.
  bool isCall(Operation *op) {
    return recentKinds.get(op->getName(), [&] {
      auto [it, inserted] = callKinds.try_emplace(op->getName(), false);
      if (inserted)
        it->second = isa<ZADOCallOpInterface>(op);
      return it->second;
    });
  }

  V::KindSlots<bool> recentKinds;
  V::LastPropertiesOfKind lastLookedInto;
  V::InherentAttributeReader inherentReader;

  /// Remembers each element met, for the later operations too: a name is
  /// found once however many attributes share the element holding it.
  AttrTypeWalker walker;
  SmallVector<NamedAttribute, 8> attrs;
  DenseMap<OperationName, bool> callKinds;
};

/// The module's top-level operations are walked on the context's threads,
/// each worker gathering names of its own: a walk only reads, and the union
/// of the names does not depend on which worker met which.
llvm::DenseSet<StringAttr> collectNonCallReferences(ModuleOp module) {
  SmallVector<Operation *> items;
  for (Operation &op : *module.getBody())
    items.push_back(&op);
  auto workers = V::forEachWithWorkerState<std::unique_ptr<NonCallReferences>>(
      module.getContext(), items.size(),
      [] { return std::make_unique<NonCallReferences>(); },
      [&](size_t index, std::unique_ptr<NonCallReferences> &collector) {
        collector->collect(items[index]);
      },
      /*held=*/nullptr,
      [&](size_t workers) {
        return V::orderLargeOperationsFirst(workers, items);
      });
  NonCallReferences own;
  own.collectOwn(module);
  for (auto &collector : workers)
    own.names.insert(collector->names.begin(), collector->names.end());
  return std::move(own.names);
}

//===----------------------------------------------------------------------===//
// Run
//===----------------------------------------------------------------------===//

void AutomaticInline::runOnOperation() {
  ModuleOp module = getOperation();
  SymbolTable &symbols = getAnalysis<SymbolTable>();
  FunctionGraph graph(module, symbols, makeInlineNode);
  graph.collectEdges([&](Operation *op, FunctionNode &) -> FunctionNode * {
    FunctionNode *callee = lookupFlatCallee(graph, op);
    if (callee)
      asNode(callee).callSiteCount.fetch_add(1);
    return callee;
  });
  if (!checkAlwaysInlineRecursion(module, symbols, graph))
    return signalPassFailure();
  setRoots(graph, [](InlineNode &node) {
    return node.callers.empty() ||
           node.getFunc().getExportKind() != ExportKind::not_exported;
  });
  for (auto it = llvm::scc_begin(&graph.root); !it.isAtEnd(); ++it)
    for (FunctionNode *member : *it) {
      if (!member->function)
        continue;
      InlineNode &node = asNode(member);
      node.reachable = true;
      node.sccPeers.insert(it->begin(), it->end());
    }

  unsigned level = optimizationLevel;
  int64_t threshold = level <= 2 ? int64_t(level) * 10 : 50;
  // Each node waits for the callees it may take in.
  for (auto &entry : graph.nodes) {
    InlineNode &node = asNode(entry.get());
    llvm::SmallPtrSet<FunctionNode *, 6> callees;
    for (const FunctionNode::CallSite &site : node.callSites) {
      InlineNode &callee = asNode(site.callee);
      if (waitsFor(node, callee, /*inlinesBySize=*/threshold > 0) &&
          callees.insert(&callee).second) {
        node.waiting.fetch_add(1);
        callee.dependents.push_back(&node);
      }
    }
  }

  TaskGroup group(getPassCPUDevice(&getContext()));
  auto populateManager = [&](OpPassManager &pm) { populate(pm); };
  PerThreadPassManagers passManagers(getContext(), populateManager);
  // Functions finish in whatever order the threads take them; their
  // diagnostics wait for the end, to come out in module order.
  V::HeldItemDiagnostics held(&getContext(), graph.nodes.size());
  RunState state{updateDebugInfo == DebugInfoUpdateMode::deferred
                     ? std::optional<StringRef>(kDebugUpdateMarker)
                     : std::nullopt,
                 updateDebugInfo != DebugInfoUpdateMode::never,
                 level == 0,
                 threshold,
                 {false},
                 group,
                 passManagers,
                 held};
  // One handler for the whole run, above the holder: registering one per
  // function took the engine's lock, which every thread shares, twice for
  // each function whose verification nearly always reports nothing.
  std::optional<ScopedDiagnosticHandler> quiet;
  if (updateDebugInfo != DebugInfoUpdateMode::deferred)
    quiet.emplace(&getContext(), [&state](Diagnostic &) {
      return success(quietVerification == &state);
    });
  // The ready nodes are chosen before any task starts: a finished callee
  // enqueues its callers itself, and a caller whose count drops to zero
  // meanwhile must not be started a second time from here.
  SmallVector<InlineNode *> ready;
  for (auto &entry : graph.nodes)
    if (asNode(entry.get()).waiting.load() == 0)
      ready.push_back(&asNode(entry.get()));
  enqueueLargestFirst(ready, [&](InlineNode *node) {
    group.enqueue([this, node, &state] { runNode(*node, state); });
  });
  group.wait();
  quiet.reset();

  // On failure nothing is erased: a function may still be named somewhere
  // the pass has not looked.
  if (state.failed.load()) {
    llvm::DenseSet<InlineNode *> skipped = findSkippedWhenWaitingForAll(graph);
    for (auto &entry : graph.nodes)
      if (!skipped.contains(&asNode(entry.get())))
        held.emit(entry->index);
    return signalPassFailure();
  }
  held.emitAll();

  llvm::DenseSet<StringAttr> referenced = collectNonCallReferences(module);
  if (updateDebugInfo == DebugInfoUpdateMode::deferred) {
    TaskGroup updates(getPassCPUDevice(&getContext()));
    for (auto &entry : graph.nodes) {
      InlineNode &node = asNode(entry.get());
      if (!canErase(node, &referenced) && !node.callSites.empty())
        updates.enqueue([&node] {
          applyDeferredInlineUpdates(node.function, kDebugUpdateMarker);
        });
    }
    updates.wait();
  }
  for (auto &entry : llvm::reverse(graph.nodes))
    if (canErase(asNode(entry.get()), &referenced))
      symbols.erase(entry->function);
}

} // namespace

std::unique_ptr<Pass>
V::ZADO::createAutomaticInlinePass(const AutomaticInlineOptions &options,
                                   FuncPipelineBuilder builder) {
  return std::make_unique<AutomaticInline>(options, std::move(builder));
}
