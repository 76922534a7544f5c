//===- VerifyParameters.cpp - Parameter scopes of every declaration -------===//
//
// Every region of every top-level declaration is a parameter scope; each is
// checked for uses of undeclared or mistyped parameters and for cycles
// between definitions, several regions at a time. The first failure stops
// further regions from being started.
//
// With `simplify`, the verified scopes are then rewritten: the values that
// `zado.param.declare` binds are substituted into every use in the scope
// and its nested scopes and the declarations go, rebinds that became
// conversions to their own type go, and generator users take their
// substituted references again. Parameters declared by scope owners and by
// other parameter operations stay symbolic.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace V::ZADO {
#define GEN_PASS_DEF_VERIFYPARAMETERS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// `op`'s own attributes, result types and block argument types with the
/// bound parameters substituted; nested operations are left alone. Each
/// attribute's substitution depends on the bindings alone (this evaluator
/// reports nothing), so the attributes are taken in the order the operation
/// holds them.
///
/// \p changed is set when the operation comes out different.
void substituteParamsInOp(Operation *op, ParamBinder &binder, bool &changed) {
  (void)V::replaceAttributesInAnyOrder(op, [&](Attribute attr) {
    Attribute substituted = binder.substituteAttr(attr, 0);
    changed |= substituted && substituted != attr;
    return substituted;
  });
  auto setType = [&](auto &&holder, Type type) {
    if (!type || type == holder.getType())
      return;
    changed = true;
    holder.setType(type);
  };
  for (OpResult result : op->getResults())
    setType(result, binder.substituteType(result.getType(), 0));
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument arg : block.getArguments())
        setType(arg, binder.substituteType(arg.getType(), 0));
}

/// Nearly every location of an operation holds no type and no parameter:
/// telling so by its shape skips the substitution's walk and memo for each.
Location substituteLoc(ParamBinder &binder, Location loc) {
  if (V::isTypeFreeLocation(loc))
    return loc;
  auto replaced = dyn_cast_or_null<LocationAttr>(binder.substituteAttr(loc, 0));
  return replaced ? Location(replaced) : loc;
}

/// The bindings made since the scopes around the current one were done
/// binding, each with the value it replaced: the scopes of a nest share one
/// binder, and a nested scope's bindings are taken back after it, instead
/// of each scope copying all the bindings of the levels above it.
using BindingJournal = SmallVector<std::pair<StringAttr, TypedAttr>, 8>;

void bindName(ParamBinder &binder, BindingJournal &journal, StringAttr name,
              TypedAttr value) {
  journal.push_back({name, binder.lookupName(name)});
  binder.bindName(name, value);
}

/// Binds `decl` to a reference to itself, with its type substituted: the
/// parameter stays symbolic.
void bindToItself(ParamBinder &binder, BindingJournal &journal,
                  ParamDeclAttr decl) {
  auto substituted =
      dyn_cast_or_null<ParamDeclAttr>(binder.substituteAttr(decl, 0));
  if (!substituted)
    substituted = decl;
  bindName(binder, journal, decl.getName(),
           ParamDeclRefAttr::get(decl.getContext(), substituted.getName(),
                                 substituted.getType()));
}

/// What simplification asks of every operation: whether its kind is a
/// declaration or a debug scope of inlined code, and its kind's generator
/// user interface. Each depends on the kind alone, and asking for an
/// interface searches the kind's list: the answers for the kinds met lately
/// stand in a slot each, by the name's address.
class LocationKinds {
  /// Opens the interface's own lookup, which also asks the operation's
  /// dialect, as a cast does.
  struct GeneratorUserLookup : GeneratorUserOpInterface {
    using GeneratorUserOpInterface::getInterfaceFor;
  };

public:
  struct Kind {
    bool decl = false;
    bool inlinedScope = false;
    const GeneratorUserOpInterface::Concept *generatorUser = nullptr;
  };

  Kind of(Operation *op) {
    return slots.get(op->getName(), [&] {
      return Kind{isa<DeclInterface>(op),
                  isa<DebugInfo::InlinedSubprogramScoped>(op),
                  GeneratorUserLookup::getInterfaceFor(op)};
    });
  }

private:
  V::KindSlots<Kind> slots;
};

/// Gives every operation and block argument of `region` its substituted
/// location; declarations nested in it keep theirs (their scopes do that).
/// `changed` is set when a location comes out different.
void substituteLocations(Region &region, ParamBinder &binder,
                         LocationKinds &kinds, bool &changed) {
  auto substitute = [&](Location loc) {
    Location substituted = substituteLoc(binder, loc);
    changed |= substituted != loc;
    return substituted;
  };
  for (Block &block : region) {
    for (BlockArgument arg : block.getArguments())
      arg.setLoc(substitute(arg.getLoc()));
    for (Operation &op : block) {
      LocationKinds::Kind kind = kinds.of(&op);
      if (kind.inlinedScope)
        if (LocationAttr call = DebugInfo::getInlinedCallLoc(&op))
          DebugInfo::setInlinedCallLoc(&op, substitute(call));
      if (kind.decl)
        continue;
      op.setLoc(substitute(op.getLoc()));
      for (Region &nested : op.getRegions())
        substituteLocations(nested, binder, kinds, changed);
    }
  }
}

/// Whether simplifying `scope` may bind a parameter: it binds only those
/// its definitions declare.
bool bindsParams(const ParamScopeVerifier &scope) {
  return llvm::any_of(scope.defOrder, [&](StringAttr name) {
    auto def = scope.defs.find(name);
    return def != scope.defs.end() && def->second.op;
  });
}

/// `changed` is set when the region comes out different from what its
/// verification walked: an operation erased, replaced or given another
/// attribute, type or location.
void simplifyParamScope(Region &region, ParamScopeVerifier &scope,
                        ParamScopeVerifier &root, ParamBinder &binder,
                        BindingJournal &journal, LocationKinds &kinds,
                        bool &changed) {
  Operation *owner = region.getParentOp();
  Operation *rootOwner = root.region->getParentOp();

  // Definitions in dependency order: each operation once, placed by its
  // last declaration.
  llvm::SetVector<Operation *> byLastDecl;
  for (StringAttr name : llvm::reverse(scope.defOrder)) {
    auto def = scope.defs.find(name);
    if (def != scope.defs.end() && def->second.op)
      byLastDecl.insert(def->second.op);
  }
  llvm::SmallPtrSet<Operation *, 8> erased;
  for (Operation *op : llvm::reverse(byLastDecl)) {
    if (auto decl = dyn_cast<DeclInterface>(op); decl && op == owner) {
      for (ParamDeclAttr param : decl.getParamDecls())
        bindToItself(binder, journal, param);
      if (op != rootOwner)
        substituteParamsInOp(op, binder, changed);
      continue;
    }
    if (auto declare = dyn_cast<ParamDeclareOp>(op)) {
      TypedAttr value = declare.getValue();
      if (!isa<DeferredAttr>(value))
        if (TypedAttr substituted = binder.substituteTypedAttr(value))
          value = substituted;
      auto decl = dyn_cast_or_null<ParamDeclAttr>(
          binder.substituteAttr(declare.getParamDecl(), 0));
      bindName(binder, journal,
               decl ? decl.getName() : declare.getParamDecl().getName(), value);
      erased.insert(op);
      op->erase();
      changed = true;
      continue;
    }
    if (auto paramOp = dyn_cast<ParamOpInterface>(op))
      paramOp.walkParamDecls(
          [&](ParamDeclAttr param) { bindToItself(binder, journal, param); });
    if (!isa<ParamDeclareRegionOp>(op))
      substituteParamsInOp(op, binder, changed);
  }

  IRRewriter rewriter(region.getContext());
  for (Operation *op : scope.paramDependentOps) {
    if (erased.contains(op))
      continue;
    substituteParamsInOp(op, binder, changed);
    if (auto rebind = dyn_cast<RebindOp>(op)) {
      if (rebind.getResult().getType() == rebind.getInput().getType()) {
        rebind.getResult().replaceAllUsesWith(rebind.getInput());
        erased.insert(op);
        rebind->erase();
        changed = true;
      }
      continue;
    }
    const GeneratorUserOpInterface::Concept *userConcept =
        kinds.of(op).generatorUser;
    if (auto user = userConcept ? GeneratorUserOpInterface(op, userConcept)
                                : GeneratorUserOpInterface(nullptr))
      if (auto ref = dyn_cast_or_null<SymbolConstantAttr>(user.getGenerator())) {
        rewriter.setInsertionPoint(op);
        // A call given its own callee again stays as it is; the other
        // kinds may rebuild what they hold.
        changed |= !isa<CallOp>(op);
        (void)user.replaceGenerator(rewriter, ref);
      }
  }

  substituteLocations(region, binder, kinds, changed);
  if (owner != rootOwner && isa<DeclInterface>(owner)) {
    Location loc = substituteLoc(binder, owner->getLoc());
    changed |= loc != owner->getLoc();
    owner->setLoc(loc);
  }

  for (Region *nested : scope.nestedRegions) {
    auto child = root.children.find(nested);
    if (child == root.children.end())
      continue;
    // The nested scope starts from this one's bindings and memo. One that
    // binds nothing leaves the bindings as they are, and what it memoises
    // holds here too (a nest of scopes that define no parameter shares one
    // memo); otherwise its bindings are taken back after it, and this
    // scope's memo, set aside, is set back.
    if (!bindsParams(*child->second)) {
      simplifyParamScope(*nested, *child->second, root, binder, journal, kinds,
                         changed);
      continue;
    }
    ParamBinder::Memo memo = binder.takeMemo();
    binder.setMemo(memo);
    size_t mark = journal.size();
    simplifyParamScope(*nested, *child->second, root, binder, journal, kinds,
                       changed);
    while (journal.size() > mark) {
      auto [name, previous] = journal.pop_back_val();
      binder.restoreName(name, previous);
    }
    binder.setMemo(std::move(memo));
  }
}

struct VerifyParameters
    : V::ZADO::impl::VerifyParametersBase<VerifyParameters> {
  using VerifyParametersBase::VerifyParametersBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SmallVector<Region *> regions;
    for (Operation &op : module.getBody()->getOperations())
      if (isa<DeclInterface>(op))
        for (Region &region : op.getRegions())
          regions.push_back(&region);
    auto &collector = getAnalysis<ParameterCollectorAnalysis>();
    std::vector<std::unique_ptr<ParamScopeVerifier>> kept(
        simplify ? regions.size() : 0);
    std::atomic<bool> anyFailed{false};
    // Each worker has a cache of its own, and with it a table of operation
    // kinds for all the scopes it verifies in this run.
    std::mutex kindsLock;
    DenseMap<ParamScopeWalkCache *, std::unique_ptr<ParamScopeOpKinds>>
        kindsOfWorker;
    auto kindsFor = [&](ParamScopeWalkCache &cache) -> ParamScopeOpKinds & {
      std::lock_guard<std::mutex> guard(kindsLock);
      std::unique_ptr<ParamScopeOpKinds> &slot = kindsOfWorker[&cache];
      if (!slot)
        slot = std::make_unique<ParamScopeOpKinds>();
      return *slot;
    };
    forEachWithCollector(
        &getContext(), regions.size(), collector.cache,
        [&](size_t index, ParamScopeWalkCache &cache) {
          // A generator's body is verified as a summary: if simplification
          // leaves it as it is, the summary goes to the passes after.
          std::unique_ptr<ParamScopeVerifier> verifier =
              simplify && getSummarisedGenerator(*regions[index])
                  ? std::make_unique<ParamScopeSummary>(*regions[index])
                  : std::make_unique<ParamScopeVerifier>(*regions[index]);
          if (failed(verifier->verifyRegion(
                  /*emitErrors=*/true, cache, kindsFor(cache)))) {
            anyFailed.store(true);
            return false;
          }
          if (simplify)
            kept[index] = std::move(verifier);
          return true;
        },
        [&](size_t index, size_t limit) {
          return countOperationsUpTo(*regions[index], limit);
        });
    if (anyFailed.load())
      return signalPassFailure();
    if (!simplify)
      return markAllAnalysesPreserved();

    std::vector<char> changed(regions.size(), false);
    simplifyRegions(module, regions, kept, changed);
    // A generator body that simplification left as it was holds what its
    // verification walked: the walk, without its use errors (it had none),
    // is the summary outline-closures would make of it (see
    // GeneratorScopeSummariesAnalysis).
    auto &summaries = getAnalysis<GeneratorScopeSummariesAnalysis>().summaries;
    summaries.clear();
    for (auto [index, region] : llvm::enumerate(regions)) {
      GeneratorOp generator = getSummarisedGenerator(*region);
      if (!generator || changed[index])
        continue;
      std::unique_ptr<ParamScopeSummary> summary(
          static_cast<ParamScopeSummary *>(kept[index].release()));
      summary->summarise();
      summaries[generator] = std::move(summary);
    }
    markAnalysesPreserved<GeneratorScopeSummariesAnalysis>();
  }

private:
  /// The generator whose one region `region` is, or null.
  static GeneratorOp getSummarisedGenerator(Region &region) {
    auto generator = dyn_cast<GeneratorOp>(region.getParentOp());
    return generator && generator->getNumRegions() == 1 ? generator
                                                        : GeneratorOp();
  }

  void simplifyRegions(ModuleOp module, ArrayRef<Region *> regions,
                       ArrayRef<std::unique_ptr<ParamScopeVerifier>> kept,
                       MutableArrayRef<char> changed);
};

/// An evaluator over the module with symbol tables of its own, which it
/// builds as it looks symbols up (a table is no thing for two threads), and
/// the kinds of operation its worker's regions met.
struct RegionEvaluator {
  explicit RegionEvaluator(ModuleOp module) : evaluator(module, &symbolTables) {}
  SymbolTableCollection symbolTables;
  ParamEvalContext evaluator;
  LocationKinds kinds;
};

/// Whether evaluating a parameter value elsewhere may read the body of
/// `region`'s declaration. An evaluation reads other generators only through
/// their attributes (their inlined form, parameters and signature), which
/// simplification leaves alone; it reads a struct's body (its fields, its
/// conformances and their witnesses), and any other kind of declaration is
/// counted with the structs.
bool isReadByEvaluation(Region *region) {
  return !isa<GeneratorOp>(region->getParentOp());
}

/// The regions are simplified in module order, as one thread would: each
/// region whose body an evaluation may read is simplified alone, in its
/// place, and the generator regions between two of them are simplified
/// together on the context's threads. A generator's simplification writes
/// only inside its own region and reads, beyond it, only what no region of
/// its run writes (the bodies of the structs, simplified before the run or
/// after it, and the attributes of declarations); so each generator sees the
/// module as it would at its turn on one thread, and comes out the same.
/// Each worker keeps its evaluator and symbol tables from one region to the
/// next: no symbol is added or removed while regions are simplified.
/// Diagnostics come out in region order.
void VerifyParameters::simplifyRegions(
    ModuleOp module, ArrayRef<Region *> regions,
    ArrayRef<std::unique_ptr<ParamScopeVerifier>> kept,
    MutableArrayRef<char> changed) {
  MLIRContext *context = module.getContext();
  std::vector<std::unique_ptr<RegionEvaluator>> evaluators;
  auto evaluatorFor = [&](size_t worker) -> RegionEvaluator & {
    while (evaluators.size() <= worker)
      evaluators.push_back(std::make_unique<RegionEvaluator>(module));
    return *evaluators[worker];
  };
  auto simplify = [&](size_t index, RegionEvaluator &evaluator) {
    ParamBinder binder;
    binder.setEvaluator(&evaluator.evaluator);
    BindingJournal journal;
    bool regionChanged = false;
    simplifyParamScope(*regions[index], *kept[index], *kept[index], binder,
                       journal, evaluator.kinds, regionChanged);
    changed[index] = regionChanged;
  };
  for (size_t begin = 0, end = regions.size(); begin < end;) {
    if (isReadByEvaluation(regions[begin])) {
      simplify(begin++, evaluatorFor(0));
      continue;
    }
    size_t runEnd = begin;
    while (runEnd < end && !isReadByEvaluation(regions[runEnd]))
      ++runEnd;
    size_t count = runEnd - begin;
    size_t workers = getWorkerCount(context, count);
    for (size_t worker = 0; worker < workers; ++worker)
      (void)evaluatorFor(worker);
    SmallVector<size_t> order =
        orderLargeItemsFirst(workers, count, [&](size_t index, size_t limit) {
          return countOperationsUpTo(*regions[begin + index], limit);
        });
    runWorkers(
        context, count, workers,
        [&](size_t worker, size_t index) {
          simplify(begin + index, *evaluators[worker]);
        },
        nullptr, order);
    begin = runEnd;
  }
}
} // namespace

std::unique_ptr<Pass> V::ZADO::createVerifyParametersPass(bool simplify) {
  VerifyParametersOptions options;
  options.simplify = simplify;
  return std::make_unique<VerifyParameters>(options);
}
