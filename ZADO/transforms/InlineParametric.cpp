//===- InlineParametric.cpp - Inlining between parametric generators ------===//
//
// Before elaboration, calls of always-inline generators are inlined into
// their calling generators, so that elaboration instantiates one body
// instead of a chain of tiny ones. A generator is inlined into its callers
// only once its own calls are inlined, so each body is copied once in its
// final form; independent generators go in parallel. The callee's input
// parameters become `zado.param.declare` bindings of the call's parameter
// values, and callee parameter names that clash with the caller's get fresh
// names; a call with the same constant values as an earlier call of the same
// callee in its block refers to that call's bindings. Generators on a cycle
// of such calls are handled last, taking in only callees that are already
// final.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOInlining.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamRenaming.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/support/ir/AttributeVisits.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace V::ZADO {
#define GEN_PASS_DEF_INLINEPARAMETRIC
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// The weight of a generator for inlining: its operations without debug
/// information, with compile-time loop bodies counted as if unrolled.
uint64_t estimateInlineCost(Operation *root) {
  uint64_t cost = 0;
  root->walk([&](Operation *op) {
    if (isa_and_nonnull<DebugInfo::DebugInfoDialect>(op->getDialect()))
      return;
    // Loop bodies are unrolled at elaboration: they weigh as much again,
    // four times over, on top of their operations' own count.
    if (auto loop = dyn_cast<ParamForOp>(op)) {
      uint64_t body = 0;
      Region &region = op->getRegion(0);
      if (!region.empty())
        for (Operation &inner : region.front())
          body += estimateInlineCost(&inner);
      cost += 4 * body;
      return;
    }
    ++cost;
  });
  return cost;
}

/// Whether renaming could change `op` itself: its attributes or the types
/// of its renamable values, the parts a rename rewrites.
bool mentionsParams(ParamMentions &mentions, Operation *op) {
  // A question of any attribute: they need not come sorted.
  if (!V::forEachAttributeValueInAnyOrder(
          op, [&](Attribute value) { return !mentions.of(value); }))
    return true;
  bool found = false;
  forEachRenamableValue(
      op, [&](Value value) { found = found || mentions.of(value.getType()); });
  return found;
}

struct ParamInlineNode : FunctionNode {
  InlineLevel inlineLevel = InlineLevel::none;
  /// The body's scopes, rebuilt when the node finishes.
  std::unique_ptr<ParamScopeVerifier> scope;
  /// Every parameter name the body declares, in first-seen order.
  llvm::SetVector<StringAttr> declaredParamNames;
  /// The operations of the final body that a rename can change, in walk
  /// order, and whether some block argument's type can change; without
  /// location renaming, a copy of the body is renamed at these places only.
  /// An operation or block left out holds no parameter reference or
  /// declaration among the parts a rename rewrites, so renaming it returns
  /// it as it is. Returns that inlining replaces are left out: their copies
  /// are gone before the rename, as they were for the walk of the whole copy.
  SmallVector<Operation *, 4> renameSites;
  bool blockArgsMentionParams = false;
  /// Whether the final body is one block ending in its only return: its
  /// copy can go straight in front of a call, without a scope to dissolve.
  bool endsInOnlyReturn = false;
  /// Whether the generator's input parameters are the only names the final
  /// body declares: a copy then declares nothing but the call's bindings.
  bool declaresOnlyInputs = false;
  /// Set once the node's own calls are inlined and its body is final.
  std::atomic<bool> finished{false};

  GeneratorOp getGenerator() const { return cast<GeneratorOp>(function); }
};

ParamInlineNode &asNode(FunctionNode *node) {
  return *static_cast<ParamInlineNode *>(node);
}

/// The bindings that earlier call sites of one caller declared, by the
/// block they went into and the callee with its parameter values. A later
/// call of the same callee with the same values, none of which mentions a
/// parameter, in the same block takes the same names: the bindings in front
/// of the earlier copy hold exactly the values it would declare, and they
/// are in scope there. Its copy then comes out as the earlier one did, so
/// renaming and the later substitution of the bindings find the results
/// they made for it instead of building them again under fresh names.
class EarlierBindings {
public:
  /// The renames of the earlier site that declared `call`'s bindings in its
  /// block, or null.
  const ParamRenameMap *lookup(CallOp call) const {
    auto found = sites.find(keyOf(call));
    if (found == sites.end() ||
        found->second.firstDeclare->getBlock() != call->getBlock())
      return nullptr;
    return &found->second.renames;
  }
  void record(CallOp call, Operation *firstDeclare,
              const ParamRenameMap &renames) {
    sites.try_emplace(keyOf(call), Site{firstDeclare, renames});
  }

private:
  using Key = std::pair<const void *, Block *>;
  static Key keyOf(CallOp call) {
    return {call.getCalleeAttr().getAsOpaquePointer(), call->getBlock()};
  }
  struct Site {
    Operation *firstDeclare;
    ParamRenameMap renames;
  };
  DenseMap<Key, Site> sites;
};

/// The cost below which a plain always-inline callee is inlined when only
/// no-debug callees are inlined freely.
uint64_t smallThreshold(unsigned level) {
  switch (level) {
  case 1:
    return 2;
  case 2:
    return 5;
  case 3:
    return 35;
  default:
    return 0;
  }
}

/// One parameter-walk cache and table of operation kinds per thread: the
/// verifications of several tasks never share one map.
class PerThreadWalkCaches {
public:
  /// Adds what every thread's cache learnt to \p module: an entry says what
  /// a uniqued element holds, the same whichever walk found it, so the
  /// passes after take the walks of this one instead of doing them again.
  /// No thread may use its cache any more.
  void mergeInto(ParamScopeWalkCache &module) {
    for (auto &entry : caches)
      for (auto &[key, state] : entry.second->cache)
        module.try_emplace(key, state);
  }

  struct Worker {
    ParamScopeWalkCache cache;
    ParamScopeOpKinds kinds;
    ParamRenameMemo renames;
  };

  Worker &get() {
    std::thread::id self = std::this_thread::get_id();
    {
      std::shared_lock<std::shared_mutex> read(lock);
      auto it = caches.find(self);
      if (it != caches.end())
        return *it->second;
    }
    std::unique_lock<std::shared_mutex> write(lock);
    auto &slot = caches[self];
    if (!slot)
      slot = std::make_unique<Worker>();
    return *slot;
  }

  /// Verifies `scope` without use errors with the calling thread's cache
  /// and table; returns the thread's worker.
  Worker &verify(ParamScopeVerifier &scope) {
    Worker &worker = get();
    (void)scope.verifyRegion(/*emitErrors=*/false, worker.cache, worker.kinds);
    return worker;
  }

private:
  std::shared_mutex lock;
  std::unordered_map<std::thread::id, std::unique_ptr<Worker>> caches;
};

struct InlineParametric
    : V::ZADO::impl::InlineParametricBase<InlineParametric> {
  using InlineParametricBase::InlineParametricBase;

  void runOnOperation() override;

private:
  bool shouldInline(ParamInlineNode &callee) const;
  void inlineNodeCalls(ParamInlineNode &node);
  void finishNode(ParamInlineNode &node);
  void inlineLeftovers(ParamInlineNode &node);
  void inlineCall(Operation *call, ParamInlineNode &callee,
                  ParamNameSuffixTable &table, ParamRenameMemo &memo,
                  EarlierBindings &earlier);

  PerThreadWalkCaches *caches = nullptr;
};

bool InlineParametric::shouldInline(ParamInlineNode &callee) const {
  unsigned level = static_cast<unsigned>(callee.inlineLevel);
  unsigned minimumLevel = nodebugOnly ? 2 : 1;
  bool eligible = level != 4 && level >= minimumLevel;
  uint64_t threshold;
  if (level == 0 || level == 4)
    threshold = 0;
  else if (level == 2 || level == 3 || eligible)
    threshold = 5000;
  else
    threshold = smallThreshold(optimizationLevel);
  if (!(level == 1 || eligible) || threshold == 0)
    return false;
  return estimateInlineCost(callee.function) < threshold;
}

//===----------------------------------------------------------------------===//
// Inlining one call
//===----------------------------------------------------------------------===//

/// Presents `value` under `type` by a `zado.rebind` before the rewriter's
/// position, when its type differs.
Value convertTo(RewriterBase &rewriter, Location loc, Value value, Type type) {
  if (value.getType() == type)
    return value;
  return rewriter.createOrFold<RebindOp>(loc, type, value);
}

/// The breaks that leave `loop`: those with its label not inside another
/// loop with the same label, nor inside a nested function.
SmallVector<HLCF::BreakOp> collectScopeBreaks(Operation *loop) {
  SmallVector<HLCF::BreakOp> breaks;
  for (Operation &top : loop->getRegion(0).front())
    top.walk<WalkOrder::PreOrder>([&](Operation *op) -> WalkResult {
      if (auto inner = dyn_cast<HLCF::LoopOp>(op))
        if (inner.getLabel() == kInlinedScopeLabel)
          return WalkResult::skip();
      if (isa<FunctionLike>(op))
        return WalkResult::skip();
      if (auto exit = dyn_cast<HLCF::BreakOp>(op))
        if (exit.getLabel() == kInlinedScopeLabel)
          breaks.push_back(exit);
      return WalkResult::advance();
    });
  return breaks;
}

/// Renames parameters in every operation and block argument of `region`,
/// and in their locations when `locations` is set.
void renameInRegion(Region &region, ParamRenaming &renaming, bool locations) {
  auto renameLoc = [&](Location loc) {
    bool sawParam = false;
    return cast<LocationAttr>(renaming.renameAttr(loc, sawParam));
  };
  region.walk([&](Block *block) {
    for (BlockArgument arg : block->getArguments()) {
      arg.setType(renaming.renameType(arg.getType()));
      if (locations)
        arg.setLoc(renameLoc(arg.getLoc()));
    }
  });
  region.walk([&](Operation *op) {
    renaming.renameInOp(op);
    if (locations)
      op->setLoc(renameLoc(op->getLoc()));
  });
}

/// Gathers the copies, under `mapping`, of the callee operations that
/// `callee` lists as rename sites; false when one is not in the mapping.
bool findSiteCopies(ParamInlineNode &callee, IRMapping &mapping,
                    SmallVectorImpl<Operation *> &copies) {
  for (Operation *op : callee.renameSites) {
    Operation *copy = mapping.lookupOrNull(op);
    if (!copy)
      return false;
    copies.push_back(copy);
  }
  return true;
}

/// Renames the copies, under `mapping`, of the callee operations that
/// `callee` lists as rename sites, and every block argument when some block
/// argument may change. Falls back to the whole region when a copy is not
/// in the mapping.
void renameAtSites(Region &region, ParamInlineNode &callee, IRMapping &mapping,
                   ParamRenaming &renaming, ParamRenameMemo &memo,
                   unsigned key) {
  SmallVector<Operation *, 4> copies;
  if (!findSiteCopies(callee, mapping, copies))
    return renameInRegion(region, renaming, /*locations=*/false);
  if (callee.blockArgsMentionParams)
    region.walk([&](Block *block) {
      for (BlockArgument arg : block->getArguments())
        arg.setType(renaming.renameType(arg.getType(), memo, key));
    });
  for (Operation *copy : copies)
    renaming.renameInOp(copy, memo, key);
}

/// renameAtSites for a body copied in place, from `first` up to the call:
/// there is no scope region, and the copies hold no block argument a rename
/// can change. Falls back to every copy when a site is not in the mapping.
void renameCopiesAtSites(Operation *first, Operation *call,
                         ParamInlineNode &callee, IRMapping &mapping,
                         ParamRenaming &renaming, ParamRenameMemo &memo,
                         unsigned key) {
  SmallVector<Operation *, 4> copies;
  if (!findSiteCopies(callee, mapping, copies)) {
    for (Operation *top = first; top != call; top = top->getNextNode()) {
      top->walk([&](Block *block) {
        for (BlockArgument arg : block->getArguments())
          arg.setType(renaming.renameType(arg.getType()));
      });
      top->walk([&](Operation *op) { renaming.renameInOp(op); });
    }
    return;
  }
  for (Operation *copy : copies)
    renaming.renameInOp(copy, memo, key);
}

void InlineParametric::inlineCall(Operation *callOp, ParamInlineNode &callee,
                                  ParamNameSuffixTable &table,
                                  ParamRenameMemo &memo,
                                  EarlierBindings &earlier) {
  auto call = cast<CallOp>(callOp);
  GeneratorOp generator = callee.getGenerator();
  Location loc = call.getLoc();
  ArrayRef<ParamDeclAttr> params = generator.getInputParams().getValue();
  ArrayRef<TypedAttr> values = call.getCalleeAttr().getParamValues();

  // With debug information the renames also reach the copy's locations;
  // such copies keep bindings of their own.
  bool shareable = !updateDebugInfo && callee.declaresOnlyInputs &&
                   !params.empty() && params.size() == values.size() &&
                   llvm::none_of(values, [&](TypedAttr value) {
                     return memo.mentions.of(value);
                   });
  const ParamRenameMap *shared = shareable ? earlier.lookup(call) : nullptr;

  ParamRenaming renaming;
  bool renamed;
  if (shared) {
    renaming.renames = *shared;
    renamed = !shared->empty();
  } else {
    renamed =
        renaming.planRenames(table, callee.declaredParamNames.getArrayRef());
  }

  SmallVector<Type> inputTypes(generator.getFunctionType().getInputs());
  unsigned key = 0;
  if (renamed) {
    key = memo.keyOf(renaming.renames);
    for (Type &type : inputTypes)
      type = renaming.renameType(type, memo, key);
  }

  IRRewriter rewriter(call.getContext());
  rewriter.setInsertionPoint(call);

  // Bindings of the callee's parameters to the call's values, unless an
  // earlier site declared the same ones.
  if (!shared) {
    Operation *firstDeclare = nullptr;
    for (auto [param, value] : llvm::zip(params, values)) {
      ParamDeclAttr decl = renamed ? renaming.renameDecl(param, true) : param;
      TypedAttr bound = value;
      if (bound.getType() != decl.getType())
        bound = ParamOperatorAttr::getWithType(POC::rebind, {bound},
                                               decl.getType());
      Operation *declare = ParamDeclareOp::create(rewriter, loc, decl, bound);
      if (!firstDeclare)
        firstDeclare = declare;
    }
    if (shareable)
      earlier.record(call, firstDeclare, renaming.renames);
  }

  if (optimizationLevel == 0 &&
      DebugInfo::isFusedLocWithSubprogram(generator.getLoc()))
    DebugInfo::LineTableLocOp::create(rewriter, loc);

  SmallVector<Value> arguments;
  for (auto [index, operand] : llvm::enumerate(call->getOperands()))
    arguments.push_back(index < inputTypes.size()
                            ? convertTo(rewriter, loc, operand, inputTypes[index])
                            : operand);

  IRMapping mapping;
  Region &body = generator->getRegion(0);
  // A body that ends in its only return goes straight in front of the call,
  // as the scope below would once dissolved, its locations updated as the
  // scope's would be: the same operations in the same order with the same
  // use lists. With debug information, renaming also rewrites the locations
  // of the whole scope; a renamed block argument needs the scope's blocks.
  if (!updateDebugInfo && callee.endsInOnlyReturn &&
      canInlineCallInPlace(call, body) &&
      !(renamed && callee.blockArgsMentionParams)) {
    Operation *before = call->getPrevNode();
    copyBodyInPlace(rewriter, mapping, call, arguments, body);
    Operation *first = before ? before->getNextNode() : &call->getBlock()->front();
    if (renamed)
      renameCopiesAtSites(first, call, callee, mapping, renaming, memo, key);
    // Returned values leave under the call's result types, converted where
    // the scope's exit would have been.
    Operation *ret = body.front().getTerminator();
    SmallVector<Value> values;
    for (auto [index, value] : llvm::enumerate(ret->getOperands())) {
      Value copy = mapping.lookupOrDefault(value);
      if (index < call->getNumResults())
        copy = convertTo(rewriter, ret->getLoc(), copy,
                         call->getResult(index).getType());
      values.push_back(copy);
    }
    first = before ? before->getNextNode() : &call->getBlock()->front();
    updateInlinedOps(first, call, loc);
    replaceCallInPlace(call, values);
    return;
  }

  InlinedCall inlined = inlineRegionIntoScope(rewriter, mapping, call,
                                              arguments, body, InlineMode::Clone);
  Operation *loop = inlined.scope;
  if (renamed) {
    if (updateDebugInfo)
      renameInRegion(loop->getRegion(0), renaming, /*locations=*/true);
    else
      renameAtSites(loop->getRegion(0), callee, mapping, renaming, memo, key);
  }

  // Returned values leave under the call's result types.
  for (HLCF::BreakOp exit : collectScopeBreaks(loop)) {
    rewriter.setInsertionPoint(exit);
    for (OpOperand &operand : exit->getOpOperands()) {
      unsigned index = operand.getOperandNumber();
      if (index < loop->getNumResults())
        operand.set(convertTo(rewriter, exit.getLoc(), operand.get(),
                              loop->getResult(index).getType()));
    }
  }

  finishInlinedScope(loop, std::nullopt, /*updateLocations=*/true,
                     inlined.canDissolve);
}

//===----------------------------------------------------------------------===//
// Per-generator work
//===----------------------------------------------------------------------===//

void InlineParametric::inlineNodeCalls(ParamInlineNode &node) {
  ParamScopeVerifier scope(node.function->getRegion(0));
  ParamRenameMemo &memo = caches->verify(scope).renames;
  ParamNameSuffixTable table(scope);
  EarlierBindings earlier;
  for (const FunctionNode::CallSite &site : node.callSites) {
    ParamInlineNode &callee = asNode(site.callee);
    if (shouldInline(callee))
      inlineCall(site.call, callee, table, memo, earlier);
  }
}

/// Whether `op` lies in a function nested in `function`'s body.
bool isInNestedFunction(Operation *op, Operation *function) {
  for (Operation *parent = op->getParentOp(); parent && parent != function;
       parent = parent->getParentOp())
    if (isa<FunctionLike>(parent))
      return true;
  return false;
}

/// Lists the operations of `node`'s final body that a rename can change.
/// The body is cloned in the walk order of its blocks, so the copies come in
/// the same order.
void collectRenameSites(ParamInlineNode &node) {
  ParamMentions mentions;
  Region &body = node.function->getRegion(0);
  for (Block &block : body)
    for (Operation &top : block)
      top.walk<WalkOrder::PreOrder>([&](Operation *op) {
        // A return outside a nested function becomes a break of the inlined
        // scope before the copy is renamed.
        if (isa<ReturnOp>(op) && !isInNestedFunction(op, node.function))
          return;
        if (mentionsParams(mentions, op))
          node.renameSites.push_back(op);
      });
  body.walk([&](Block *block) {
    for (BlockArgument arg : block->getArguments())
      node.blockArgsMentionParams |= mentions.of(arg.getType());
  });
}

void InlineParametric::finishNode(ParamInlineNode &node) {
  if (!node.callers.empty()) {
    node.scope =
        std::make_unique<ParamScopeVerifier>(node.function->getRegion(0));
    caches->verify(*node.scope);
    bool othersDeclare = false;
    node.function->walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (auto decl = dyn_cast<DeclInterface>(op))
        for (ParamDeclAttr param : decl.getParamDecls()) {
          node.declaredParamNames.insert(param.getName());
          othersDeclare |= op != node.function;
        }
      if (auto paramOp = dyn_cast<ParamOpInterface>(op))
        paramOp.walkParamDecls([&](ParamDeclAttr param) {
          node.declaredParamNames.insert(param.getName());
          othersDeclare |= op != node.function;
        });
    });
    ArrayRef<ParamDeclAttr> inputs =
        node.getGenerator().getInputParams().getValue();
    node.declaresOnlyInputs =
        !othersDeclare && inputs.size() == node.declaredParamNames.size() &&
        llvm::all_of(inputs, [&](ParamDeclAttr param) {
          return node.declaredParamNames.contains(param.getName());
        });
    collectRenameSites(node);
    node.endsInOnlyReturn = V::ZADO::endsInOnlyReturn(node.function->getRegion(0));
  }
  node.finished.store(true);
}

/// A node on a cycle takes in only callees that are final, and only those
/// called once or cheap enough for all their call sites together.
void InlineParametric::inlineLeftovers(ParamInlineNode &node) {
  ParamScopeVerifier scope(node.function->getRegion(0));
  ParamRenameMemo &memo = caches->verify(scope).renames;
  ParamNameSuffixTable table(scope);
  EarlierBindings earlier;
  uint64_t threshold = smallThreshold(optimizationLevel);
  for (const FunctionNode::CallSite &site : node.callSites) {
    ParamInlineNode &callee = asNode(site.callee);
    if (!callee.finished.load())
      continue;
    uint64_t cost = estimateInlineCost(callee.function);
    uint64_t sites = callee.callers.size();
    if (sites == 1 || sites * cost < threshold)
      inlineCall(site.call, callee, table, memo, earlier);
  }
}

void InlineParametric::runOnOperation() {
  ModuleOp module = getOperation();
  SymbolTable &symbols = getAnalysis<SymbolTable>();
  PerThreadWalkCaches perThread;
  caches = &perThread;

  FunctionGraph graph(module, symbols, [](Operation *op) {
    std::unique_ptr<FunctionNode> result;
    if (auto generator = dyn_cast<GeneratorOp>(op)) {
      auto node = std::make_unique<ParamInlineNode>();
      node->inlineLevel = generator.getInlineLevel();
      result = std::move(node);
    }
    return result;
  });
  graph.collectEdges([&](Operation *op, FunctionNode &) -> FunctionNode * {
    if (!isa<CallOp>(op))
      return nullptr;
    FunctionNode *callee = graph.lookupCallee(op, /*flatOnly=*/false);
    return callee && shouldInline(asNode(callee)) ? callee : nullptr;
  });

  {
    TaskGroup group(getPassCPUDevice(&getContext()));
    scheduleFunctionsBottomUp(graph, group, [this](FunctionNode &entry) {
      ParamInlineNode &node = asNode(&entry);
      if (!node.callSites.empty())
        inlineNodeCalls(node);
      finishNode(node);
    });
  }

  TaskGroup leftovers(getPassCPUDevice(&getContext()));
  for (auto &entry : graph.nodes) {
    ParamInlineNode &node = asNode(entry.get());
    if (!node.finished.load())
      leftovers.enqueue([this, &node] { inlineLeftovers(node); });
  }
  leftovers.wait();
  perThread.mergeInto(getAnalysis<ParameterCollectorAnalysis>().cache);
  caches = nullptr;
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createInlineParametricPass(
    bool nodebugOnly, unsigned optimizationLevel, bool updateDebugInfo) {
  InlineParametricOptions options;
  options.nodebugOnly = nodebugOnly;
  options.optimizationLevel = optimizationLevel;
  options.updateDebugInfo = updateDebugInfo;
  return std::make_unique<InlineParametric>(options);
}
