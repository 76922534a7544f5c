//===- LiftAndFoldApply.cpp - Compile-time applications as parameters -----===//
//
// An `apply` expression inside a parameter expression is a compile-time
// call. Elaboration evaluates a declared parameter once, but an expression
// as often as it appears; so every `apply` is lifted into a parameter of its
// own, declared by `zado.param.apply` at the start of the scope that uses
// it, and each occurrence becomes a reference to that parameter. An
// expression met again in the same scope, or in a nested scope it does not
// depend on, reuses the declaration made for it first.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

#include <atomic>
#include <memory>
#include <vector>
#include <mutex>

namespace V::ZADO {
#define GEN_PASS_DEF_LIFTANDFOLDAPPLY
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

/// What a worker keeps from one generator to the next: the elements without
/// an `apply` to lift, which come back unchanged in any scope of any
/// generator, and which kinds of operation declare parameter scopes (the
/// registered dialects settle that for the whole run, and each lookup of the
/// interface searched the operation's interfaces and then its dialect's).
struct LifterWorkerState {
  DenseSet<const void *> clean;
  /// The elements found known clean lately: neighbouring operations repeat
  /// most of their attributes, and a slot is cheaper to ask than the kinds
  /// of a plain element and the set.
  V::RecentElements knownCleanLately;
  DenseMap<OperationName, bool> declares;
  /// For each kind, the last operation whose inherent attributes were all
  /// known clean: one with equal properties holds the same attributes, and
  /// an element once clean stays so. The lifts erase no operation.
  V::LastPropertiesOfKind cleanProperties;
  V::InherentAttributeReader inherentReader;

  bool isDecl(Operation *op) {
    auto [it, inserted] = declares.try_emplace(op->getName(), false);
    if (inserted)
      it->second = isa<DeclInterface>(op);
    return it->second;
  }
};

/// Lifts the `apply` expressions of one generator.
class ApplyLifter {
public:
  ApplyLifter(GeneratorOp generator, ParamScopeWalkCache &cache,
              LifterWorkerState &state)
      : generator(generator), cache(cache), scopes(generator->getRegion(0)),
        state(state) {}

  /// Processes the whole generator; returns the number of reuses.
  uint64_t run();
  /// Whether the generator changed: nothing changes before the first lift.
  bool changedGenerator() const { return scopesWalked; }

private:
  struct ScopeEntry {
    Region *region;
    DenseMap<Attribute, ParamDeclRefAttr> memo;
    /// New declarations go before this operation, in the order they are
    /// made; with `perOp`, it is the operation being rewritten.
    Operation *insertBefore = nullptr;
    Location loc;
    bool perOp = false;
  };

  void processScope(Region &region);
  void processOp(Operation *op);
  /// Rewrites the attributes, location, result types and block arguments
  /// of `op` (not of the operations nested in it).
  void rewriteOwnElements(Operation *op);
  void rewriteBlockArguments(Operation *op);

  bool isKnownClean(Attribute attr);
  /// Whether every attribute of \p op is known clean, asked in any order.
  bool ownAttributesKnownClean(Operation *op);
  Attribute replaceAttr(Attribute attr);
  Type replaceType(Type type);
  Attribute lift(ParamOperatorAttr expr);
  /// The scope region declaring `name` as seen from `from`, or null.
  Region *findDeclaringRegion(StringAttr name, Region *from);
  /// ParamScopeVerifier::lookupDecl, remembering the answer for each scope
  /// of a long walk outward: on a deep nest (a compile-time elif chain)
  /// the lifts of every level would each walk out to the generator.
  const ParamScopeVerifier::ParamDeclEntry *
  lookupVisibleDecl(const ParamScopeVerifier *scope, StringAttr name);

  GeneratorOp generator;
  ParamScopeWalkCache &cache;
  /// The generator's scopes as they were before anything was lifted; only a
  /// lift asks for them, and most generators have nothing to lift.
  ParamScopeVerifier scopes;
  bool scopesWalked = false;
  SmallVector<ScopeEntry, 4> stack;
  /// For each expression, how many scopes on the stack have lifted it: one
  /// that none has is lifted anew without a search of the enclosing scopes,
  /// which a deep nest would make for each expression.
  DenseMap<Attribute, unsigned> liftedOnStack;
  /// What lookupVisibleDecl found for a scope and a name; the scopes do not
  /// change once walked.
  DenseMap<std::pair<const ParamScopeVerifier *, StringAttr>,
           const ParamScopeVerifier::ParamDeclEntry *>
      visibleDecls;
  /// The worker's: its `clean` set holds the elements without an `apply` to
  /// lift, which come back unchanged in any scope and in any generator, so it
  /// is kept from one generator to the next.
  LifterWorkerState &state;
  unsigned nameCounter = 0;
  uint64_t reuses = 0;
};

uint64_t ApplyLifter::run() {
  processScope(generator->getRegion(0));
  return reuses;
}

void ApplyLifter::processScope(Region &region) {
  Operation *owner = region.getParentOp();
  ScopeEntry entry{&region, DenseMap<Attribute, ParamDeclRefAttr>(), nullptr,
                   owner->getLoc()};
  if (owner != generator.getOperation()) {
    Operation *declaring = owner;
    Region *within = &region;
    while (declaring && !isa<DeclInterface>(declaring)) {
      within = declaring->getParentRegion();
      declaring = within ? within->getParentOp() : nullptr;
    }
    entry.perOp = !declaring || within->empty() || within->front().empty();
    if (!entry.perOp) {
      entry.insertBefore = &within->front().front();
      entry.loc = declaring->getLoc();
    }
  } else if (!region.empty() && !region.front().empty()) {
    entry.insertBefore = &region.front().front();
  } else {
    entry.perOp = true;
  }
  stack.push_back(std::move(entry));

  if (owner == generator.getOperation()) {
    generator->setLoc(cast<LocationAttr>(replaceAttr(generator->getLoc())));
    for (OpResult result : generator->getResults())
      result.setType(replaceType(result.getType()));
    rewriteBlockArguments(generator);
    for (StringRef name : {"functionType", "inputParams", "decorators"}) {
      Attribute value = generator->getAttr(name);
      if (!value)
        continue;
      Attribute replaced = replaceAttr(value);
      if (replaced != value)
        generator->setAttr(name, replaced);
    }
  }
  for (Block &block : region)
    for (Operation &op : llvm::make_early_inc_range(block))
      processOp(&op);
  for (auto &lifted : stack.back().memo)
    --liftedOnStack[lifted.first];
  stack.pop_back();
}

void ApplyLifter::processOp(Operation *op) {
  ScopeEntry &scope = stack.back();
  if (scope.perOp) {
    scope.insertBefore = op;
    scope.loc = op->getLoc();
  }
  rewriteOwnElements(op);
  if (op->getNumRegions() != 0 && state.isDecl(op)) {
    for (Region &region : op->getRegions())
      processScope(region);
    return;
  }
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &inner : llvm::make_early_inc_range(block))
        processOp(&inner);
}

void ApplyLifter::rewriteBlockArguments(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument arg : block.getArguments()) {
        arg.setType(replaceType(arg.getType()));
        arg.setLoc(cast<LocationAttr>(replaceAttr(arg.getLoc())));
      }
}

/// Whether replaceAttr gives back \p attr itself without a look at its
/// parts: a plain builtin element holds nothing to lift, nor does a source
/// position made of such (an inlined operation's call site), and an element
/// once found clean stays so.
bool ApplyLifter::isKnownClean(Attribute attr) {
  // An operation's own source position, met once and not kept.
  if (isa<FileLineColRange>(attr))
    return true;
  const void *address = attr.getAsOpaquePointer();
  if (state.knownCleanLately.contains(address))
    return true;
  if (!V::isPlainSourcePosition(attr) && !state.clean.contains(address))
    return false;
  state.knownCleanLately.note(address);
  return true;
}

bool ApplyLifter::ownAttributesKnownClean(Operation *op) {
  // An unregistered operation's properties are seen sorted only.
  if (V::hasUnnamedProperties(op))
    return false;
  for (NamedAttribute attr : op->getRawDictionaryAttrs().getValue())
    if (!isKnownClean(attr.getValue()))
      return false;
  if (op->getPropertiesStorageSize() == 0 || !op->getName().isRegistered() ||
      state.cleanProperties.matchesRecorded(op))
    return true;
  if (!V::forEachInherentAttributeValue(
          op, [&](Attribute value) { return isKnownClean(value); },
          &state.inherentReader))
    return false;
  state.cleanProperties.record(op);
  return true;
}

void ApplyLifter::rewriteOwnElements(Operation *op) {
  // Lifts are numbered in the order the attributes are met, so they are
  // visited sorted by name; but an operation whose attributes are all known
  // clean has nothing to lift (replaceAttr returns each as it is and records
  // nothing), and most are so: gathering and sorting its attributes then
  // costs more than looking at them where they stand.
  if (!ownAttributesKnownClean(op))
    (void)V::replaceAttributesOf(
        op, [&](Attribute attr) { return replaceAttr(attr); });
  Location loc = op->getLoc();
  Attribute newLoc = replaceAttr(loc);
  if (newLoc != loc)
    op->setLoc(cast<LocationAttr>(newLoc));
  for (OpResult result : op->getResults())
    result.setType(replaceType(result.getType()));
  rewriteBlockArguments(op);
}

//===----------------------------------------------------------------------===//
// Replacement rules
//===----------------------------------------------------------------------===//

Attribute ApplyLifter::replaceAttr(Attribute attr) {
  // Every operation has a source position of its own, met once: it holds
  // no expression, and neither does any other plain builtin element.
  if (isKnownClean(attr))
    return attr;
  if (auto expr = dyn_cast<ParamOperatorAttr>(attr)) {
    // Expressions under a condition are evaluated only when it holds:
    // lifting them would evaluate them always.
    if (expr.getOpcode() == POC::cond)
      return attr;
    if (expr.getOpcode() == POC::apply)
      return lift(expr);
  }
  if (auto binding = dyn_cast<BindParamsAttr>(attr)) {
    auto generatorAttr =
        cast<TypedAttr>(replaceAttr(binding.getGenerator()));
    SmallVector<TypedAttr> values;
    bool changed = generatorAttr != binding.getGenerator();
    for (TypedAttr value : binding.getParams()) {
      auto replaced = cast<TypedAttr>(replaceAttr(value));
      if (replaced.getType() != value.getType())
        replaced = ParamOperatorAttr::getWithType(POC::rebind, {replaced},
                                                  value.getType());
      changed |= replaced != value;
      values.push_back(replaced);
    }
    if (!changed) {
      state.clean.insert(attr.getAsOpaquePointer());
      return attr;
    }
    TypedAttr rebuilt = BindParamsAttr::get(generatorAttr, values,
                                            binding.getDischargedMask());
    return rebuilt ? Attribute(rebuilt) : attr;
  }
  // A value opening its own parameters may refer to them inside.
  if (auto scoped = dyn_cast<ParameterScopeAttrInterface>(attr))
    if (!scoped.getScopeParamTypes().empty())
      return attr;
  Attribute result = rewriteImmediateSubElements(
      attr, [&](Attribute sub) { return replaceAttr(sub); },
      [&](Type sub) { return replaceType(sub); });
  if (!result)
    return attr;
  if (result == attr)
    state.clean.insert(attr.getAsOpaquePointer());
  return result;
}

Type ApplyLifter::replaceType(Type type) {
  if (state.clean.contains(type.getAsOpaquePointer()))
    return type;
  if (auto scoped = dyn_cast<ParameterScopeTypeInterface>(type))
    if (!scoped.getScopeParamTypes().empty())
      return type;
  Type result = rewriteImmediateSubElements(
      type, [&](Attribute sub) { return replaceAttr(sub); },
      [&](Type sub) { return replaceType(sub); });
  if (!result)
    return type;
  if (result == type)
    state.clean.insert(type.getAsOpaquePointer());
  return result;
}

const ParamScopeVerifier::ParamDeclEntry *
ApplyLifter::lookupVisibleDecl(const ParamScopeVerifier *scope,
                               StringAttr name) {
  // A walk of a few scopes costs less than remembering it.
  constexpr size_t kRememberedWalk = 8;
  SmallVector<const ParamScopeVerifier *, kRememberedWalk> walked;
  const ParamScopeVerifier::ParamDeclEntry *found = nullptr;
  for (; scope; scope = scope->getParent()) {
    if (auto it = scope->decls.find(name); it != scope->decls.end()) {
      found = &it->second;
      break;
    }
    if (auto it = visibleDecls.find({scope, name}); it != visibleDecls.end()) {
      found = it->second;
      break;
    }
    walked.push_back(scope);
  }
  if (walked.size() >= kRememberedWalk)
    for (const ParamScopeVerifier *passed : walked)
      visibleDecls[{passed, name}] = found;
  return found;
}

Region *ApplyLifter::findDeclaringRegion(StringAttr name, Region *from) {
  Region *body = scopes.region;
  for (Region *region = from; region;) {
    const ParamScopeVerifier *scope = &scopes;
    if (region != body) {
      auto child = scopes.children.find(region);
      scope = child == scopes.children.end() ? nullptr : child->second.get();
    }
    // A scope sees the declarations of the scopes around it as well.
    if (scope) {
      const ParamScopeVerifier::ParamDeclEntry *found =
          lookupVisibleDecl(scope, name);
      return found ? found->region : nullptr;
    }
    if (region == body)
      break;
    region = region->getParentRegion();
  }
  return nullptr;
}

Attribute ApplyLifter::lift(ParamOperatorAttr expr) {
  // The walk sees the generator unchanged: before the first lift every rule
  // gave back the element it was given, and nothing was set anew.
  if (!scopesWalked) {
    (void)scopes.verify(cache);
    scopesWalked = true;
  }
  ScopeEntry &scope = stack.back();
  auto known = scope.memo.find(expr);
  if (known != scope.memo.end()) {
    ++reuses;
    return known->second;
  }

  // The innermost scope that declares a parameter the expression uses: a
  // declaration made outside it could not see that parameter.
  SmallVector<ParamDeclRefAttr> refs;
  bool contextual = false;
  uint64_t reach = 0;
  ParamScopeWalker walker(cache);
  walker.visitScopedAttr(expr, refs, contextual, reach, nullptr);
  Region *dependsOn = scopes.region;
  for (ParamDeclRefAttr ref : refs)
    if (Region *declaring = findDeclaringRegion(ref.getName(), scope.region))
      if (dependsOn->isAncestor(declaring))
        dependsOn = declaring;

  // Enclosing scopes down to that one may have lifted the same expression.
  // One that depends on this scope's own parameters is never shared: an
  // outer expression spelled the same names other parameters.
  if (liftedOnStack.lookup(expr) != 0 &&
      !scope.region->isAncestor(dependsOn))
    for (const ScopeEntry &outer :
         llvm::reverse(ArrayRef(stack).drop_back())) {
      if (outer.region == scope.region)
        continue;
      auto found = outer.memo.find(expr);
      if (found != outer.memo.end()) {
        ++reuses;
        scope.memo[expr] = found->second;
        ++liftedOnStack[expr];
        return found->second;
      }
      if (outer.region == dependsOn)
        break;
    }

  ArrayRef<TypedAttr> operands = expr.getOperands();
  auto callee = cast<TypedAttr>(replaceAttr(operands.front()));
  SmallVector<TypedAttr> arguments;
  for (TypedAttr argument : operands.drop_front())
    arguments.push_back(cast<TypedAttr>(replaceAttr(argument)));
  MLIRContext *context = expr.getContext();
  auto decl = ParamDeclAttr::get(
      context,
      StringAttr::get(context, "(lifted)apply_" + Twine(nameCounter++)),
      expr.getType());
  OpBuilder builder(scope.insertBefore);
  ParamApplyOp::create(builder, scope.loc, decl, callee, arguments);
  auto ref = ParamDeclRefAttr::get(context, decl.getName(), decl.getType());
  scope.memo[expr] = ref;
  ++liftedOnStack[expr];
  return ref;
}

struct LiftAndFoldApply
    : V::ZADO::impl::LiftAndFoldApplyBase<LiftAndFoldApply> {
  void runOnOperation() override {
    SmallVector<GeneratorOp> generators(getOperation().getOps<GeneratorOp>());
    auto &collector = getAnalysis<ParameterCollectorAnalysis>();
    std::atomic<uint64_t> total{0};
    // Each worker has a cache of its own, which tells its state too.
    std::mutex lock;
    DenseMap<ParamScopeWalkCache *, std::unique_ptr<LifterWorkerState>> states;
    auto stateFor = [&](ParamScopeWalkCache &cache) -> LifterWorkerState & {
      std::lock_guard<std::mutex> guard(lock);
      std::unique_ptr<LifterWorkerState> &slot = states[&cache];
      if (!slot)
        slot = std::make_unique<LifterWorkerState>();
      return *slot;
    };
    std::vector<char> changed(generators.size(), 0);
    forEachWithCollector(
        &getContext(), generators.size(), collector.cache,
        [&](size_t index, ParamScopeWalkCache &cache) {
          ApplyLifter lifter(generators[index], cache, stateFor(cache));
          total.fetch_add(lifter.run());
          changed[index] = lifter.changedGenerator();
          return true;
        },
        [&](size_t index, size_t limit) {
          return V::countOperationsUpTo(generators[index], limit);
        });
    // The walks kept for the elaboration stay true of the generators that
    // nothing was lifted in.
    if (auto kept = getCachedAnalysis<GeneratorScopeSummariesAnalysis>())
      for (auto [generator, lifted] : llvm::zip(generators, changed))
        if (lifted)
          kept->get().summaries.erase(generator);
    markAllAnalysesPreserved();
    numDedupedApplies += total.load();
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLiftAndFoldApplyPass() {
  return std::make_unique<LiftAndFoldApply>();
}
