//===- LowerPOPToLLVM.cpp - The function-level pop lowering ---------------===//
//
// A partial dialect conversion of function bodies from `pop` and `index`
// to `llvm`. The module-level pop operations stay for the global lowering;
// on Apple GPU targets the operations the AIR conversions handle stay too.
// Nested on a function, the pass lowers that function, and each copy of the
// pass keeps the converter and patterns it built for the next function it
// lowers; on a module, it lowers the module's functions in groups on the
// context's threads, each thread with a converter of its own. Only the
// plug-in manager is shared.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/CompilerPlugins.h"
#include "ZADO/support/ir/FolderTraits.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/PassCopyState.h"
#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Conversion/NVVMToLLVM/NVVMToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERPOPTOLLVM
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// The type of populateLowerPOPToLLVMPatternsHook: lets the plug-in that
/// serves the target add conversion patterns of its own.
using PopulateLowerPOPToLLVMPatternsFn =
    ErrorOrSuccess (*)(RewritePatternSet &, ZADOToLLVMTypeConverter &,
                       TargetInfoAttr);

void V::ZADO::populateLowerPOPToLLVMPatterns(RewritePatternSet &patterns,
                                             ZADOToLLVMTypeConverter &converter) {
  // The patterns of each operation family are added here as they land.
  populatePOPArithLoweringPatterns(patterns, converter);
  populatePOPStackLoweringPatterns(patterns, converter);
  populatePOPMemoryLoweringPatterns(patterns, converter);
  populatePOPAggregateLoweringPatterns(patterns, converter);
  populatePOPCastLoweringPatterns(patterns, converter);
  populatePOPRoundingLoweringPatterns(patterns, converter);
  populatePOPIntrinsicLoweringPatterns(patterns, converter);
}

namespace {

/// What lowering a function for one target takes: its type converter, the
/// legality of each operation and the frozen patterns. Building them costs
/// more than lowering a small function, so each is built once per target.
struct TargetLowering {
  TargetLowering(TargetInfoAttr target, bool lifetimeMarkers)
      : converter(target, lifetimeMarkers), legality(*target.getContext()) {}

  ZADOToLLVMTypeConverter converter;
  ConversionTarget legality;
  FrozenRewritePatternSet patterns;
  /// Whether no pattern matches an unrealized cast and the target does not
  /// forbid one: a conversion that does not fold then only looks up a
  /// cast's patterns, and leaves it as it is.
  bool castsStay = false;
  /// The dialect all of whose operations are legal, none recursively: its
  /// operations, most of a lowered function, take no legality query.
  Dialect *legalDialect = nullptr;
  /// The kinds of operation whose fold always fails, which no fold of the
  /// conversion's is tried on (see addUnfoldableOperations).
  DenseSet<OperationName> unfoldable;
};

/// Adds \p Ops to \p names: operations that are neither constants nor
/// commutative and have no folder, so that a fold of one fails as long as
/// their dialect has no fold of its own.
template <typename... Ops>
void addUnfoldableOperations(DenseSet<OperationName> &names,
                             MLIRContext *context) {
  static_assert(((!V::hasFolder<Ops>() &&
                  !Ops::template hasTrait<OpTrait::ConstantLike>() &&
                  !Ops::template hasTrait<OpTrait::IsCommutative>()) &&
                 ...),
                "an operation that may fold cannot be taken as unfoldable");
  (names.insert(OperationName(Ops::getOperationName(), context)), ...);
}

/// The lowerings one copy of the pass has built (kept in a PassCopyState,
/// as the converter keeps per-type state that threads must not share).
class TargetLowerings {
public:
  TargetLowering *lookup(TargetInfoAttr target) const {
    auto found = entries.find(target);
    return found == entries.end() ? nullptr : found->second.get();
  }
  TargetLowering &insert(TargetInfoAttr target,
                         std::unique_ptr<TargetLowering> lowering) {
    return *(entries[target] = std::move(lowering));
  }

private:
  llvm::DenseMap<Attribute, std::unique_ptr<TargetLowering>> entries;
};

/// What lowering a function needs once its body is checked: its target,
/// and the plug-in's pattern entry when a plug-in serves that target.
struct PreparedFunction {
  bool empty = false;
  TargetInfoAttr target;
  void *pluginEntry = nullptr;
};

struct LowerPOPToLLVM : public V::ZADO::impl::LowerPOPToLLVMBase<LowerPOPToLLVM> {
  LowerPOPToLLVM(const LowerPOPToLLVMOptions &options, PluginManager *manager)
      : LowerPOPToLLVMBase(options), plugins(manager) {}

  void runOnOperation() override;

private:
  /// Checks \p function's body, splits its built-array stores and finds
  /// its target; reports what it cannot lower.
  LogicalResult prepareFunction(Operation *function, PreparedFunction &prepared);
  /// The lowering of \p target: one of \p kept, or a fresh one held in
  /// \p ownLowering for a plug-in's target.
  TargetLowering &getLowering(TargetInfoAttr target, void *pluginEntry,
                              TargetLowerings &kept,
                              std::unique_ptr<TargetLowering> &ownLowering);
  /// Lowers one function by a conversion of its own.
  LogicalResult lowerFunction(Operation *function, TargetLowerings &kept);
  /// Lowers \p functions by one conversion when they share a target that
  /// no plug-in serves and their checks say nothing, and says what each
  /// function up to the first the conversion failed on would say alone.
  /// Gives the number of leading functions so handled: all of them, those
  /// up to and including the failed one (setting \p failedOne), or none,
  /// with nothing said and nothing converted.
  size_t tryLowerTogether(ArrayRef<Operation *> functions,
                          TargetLowerings &kept, bool &failedOne);
  /// Lowers the module's functions on the context's threads.
  void lowerModule(ModuleOp module);

  /// The converter, legality and patterns of \p target, with the plug-in's
  /// patterns when \p pluginEntry is one.
  std::unique_ptr<TargetLowering> buildLowering(TargetInfoAttr target,
                                                void *pluginEntry);

  /// Copied by clones, which share the manager.
  PluginManagerHandle plugins;
  PassCopyState<TargetLowerings> lowerings;
};

} // namespace

std::unique_ptr<TargetLowering>
LowerPOPToLLVM::buildLowering(TargetInfoAttr target, void *pluginEntry) {
  MLIRContext *context = &getContext();
  auto lowering = std::make_unique<TargetLowering>(target, lifetimeMarkers);
  ConversionTarget &legality = lowering->legality;
  legality.addIllegalDialect<POP::POPDialect>();
  legality.addIllegalDialect<index::IndexDialect>();
  legality.addLegalDialect("debuginfo");
  legality.addLegalDialect<LLVM::LLVMDialect>();
  lowering->legalDialect = context->getLoadedDialect<LLVM::LLVMDialect>();
  declareDialectOperations(legality, context,
                           POP::POPDialect::getDialectNamespace(), false);
  declareDialectOperations(legality, context,
                           index::IndexDialect::getDialectNamespace(), false);
  declareDialectOperations(legality, context, "debuginfo", true);
  declareDialectOperations(legality, context,
                           LLVM::LLVMDialect::getDialectNamespace(), true);
  legality.addLegalOp<POP::GlobalAllocOp, POP::GlobalConstantOp,
                      POP::ExternalCallOp, POP::ExternPointerSymbolOp,
                      POP::AlignedAllocOp, POP::AlignedFreeOp>();
  legality.addDynamicallyLegalOp<POP::CallLLVMIntrinsicOp>(
      [](POP::CallLLVMIntrinsicOp op) {
        auto name = llvm::dyn_cast_if_present<StringAttr>(op.getIntrin());
        return name && name.getValue().starts_with("llvm.air.");
      });
  bool onAppleGPU = isAppleGPUTriple(target.getTriple().str());
  legality.addDynamicallyLegalOp<POP::RazOp, POP::MinOp, POP::AtomicRMWOp>(
      [onAppleGPU](Operation *) { return onAppleGPU; });
  legality.addDynamicallyLegalOp<POP::CastOp>([onAppleGPU](POP::CastOp op) {
    return onAppleGPU &&
           isAIRLegalCast(op.getInput().getType(), op.getType());
  });

  ZADOToLLVMTypeConverter &converter = lowering->converter;
  RewritePatternSet patterns(context);
  populateLowerPOPToLLVMPatterns(patterns, converter);
  index::populateIndexToLLVMConversionPatterns(converter, patterns);
  populateNVVMToLLVMConversionPatterns(patterns);
  // The plug-in's answer does not matter: only the patterns it added do.
  if (pluginEntry)
    (void)reinterpret_cast<PopulateLowerPOPToLLVMPatternsFn>(pluginEntry)(
        patterns, converter, target);
  lowering->patterns = FrozenRewritePatternSet(std::move(patterns));
  // The operations most functions hold around their llvm ones.
  Dialect *pop = context->getLoadedDialect<POP::POPDialect>();
  if (pop && !pop->getRegisteredInterface<DialectFoldInterface>())
    addUnfoldableOperations<POP::StoreOp, POP::StackAllocationOp,
                            POP::StackAllocLifetimeStartOp,
                            POP::StackAllocLifetimeEndOp>(lowering->unfoldable,
                                                          context);
  OperationName cast(UnrealizedConversionCastOp::getOperationName(), context);
  lowering->castsStay =
      legality.getOpAction(cast) !=
          ConversionTarget::LegalizationAction::Illegal &&
      !lowering->patterns.getOpSpecificNativePatterns().count(cast) &&
      lowering->patterns.getMatchAnyOpNativePatterns().empty();
  return lowering;
}

/// Whether \p store is a plain store of an array that many values build,
/// which splitStoresOfBuiltArrays makes into one store per element.
static bool storesBuiltArray(POP::StoreOp store) {
  constexpr size_t kMinElements = 16;
  auto create = store.getValue().getDefiningOp<POP::ArrayCreateOp>();
  return create && create->hasOneUse() &&
         create.getElements().size() >= kMinElements &&
         !store.getAlignmentAttr() && !isSetFlag(store.getIsVolatileAttr()) &&
         !isSetFlag(store.getIsNonTemporalAttr()) && !store.isAtomic() &&
         !store.getSyncscopeAttr();
}

/// A plain store of an array that many values build becomes one store per
/// element. As one first-class aggregate the array reaches LLVM's
/// instruction selection as a chain of insertions, each of which copies
/// every element before it: a list literal of ten thousand elements took
/// minutes to compile at -O0. \p stores are those storesBuiltArray picks,
/// in the order of a walk of the function.
static void splitStoresOfBuiltArrays(ArrayRef<POP::StoreOp> stores) {
  for (POP::StoreOp store : stores) {
    auto create = store.getValue().getDefiningOp<POP::ArrayCreateOp>();
    OpBuilder builder(store);
    Location loc = store.getLoc();
    for (auto [position, element] : llvm::enumerate(create.getElements())) {
      Value index = index::ConstantOp::create(builder, loc, int64_t(position));
      Value address =
          POP::ArrayGEPOp::create(builder, loc, store.getPtr(), index);
      POP::StoreOp::create(builder, loc, element, address, {}, {}, {},
                           store.getOrderingAttr(), {});
    }
    store.erase();
    create.erase();
  }
}

LogicalResult LowerPOPToLLVM::prepareFunction(Operation *function,
                                              PreparedFunction &prepared) {
  // One walk finds both the first operation with a CFG region and the
  // stores to split, which are split only once the body is known to have
  // none; the walk changes nothing.
  Operation *withCFG = nullptr;
  SmallVector<POP::StoreOp> stores;
  function->walk([&](Operation *op) {
    for (Region &region : op->getRegions()) {
      if (!region.empty() && std::next(region.begin()) != region.end()) {
        withCFG = op;
        return WalkResult::interrupt();
      }
    }
    if (auto store = dyn_cast<POP::StoreOp>(op);
        store && storesBuiltArray(store))
      stores.push_back(store);
    return WalkResult::advance();
  });
  if (withCFG) {
    withCFG->emitError("lower-pop-to-llvm cannot run on operations with CFG regions")
            .attachNote()
        << "try running it before lower-control-flow";
    return failure();
  }
  if (function->getRegion(0).empty()) {
    prepared.empty = true;
    return success();
  }

  splitStoresOfBuiltArrays(stores);

  prepared.target = findLoweringTarget(function);
  if (!prepared.target)
    return failure();
  prepared.pluginEntry = plugins.findEntryPoint(
      prepared.target.getTriple().str(), populateLowerPOPToLLVMPatternsHook);
  return success();
}

// The conversion tries to fold each operation it is about to lower, and it
// is cheaper without pattern rollback, where each rewrite is applied at once
// instead of recorded to be undone. The two differ in what a fold sees: with
// rollback, an operation's operands are still the operations they were
// before their producers were lowered; without it, they are casts of the
// lowered values. So the conversion runs without rollback, and without
// folding, only where no fold it would have made with rollback is left to
// make; where one is, it runs as before.
//
// Every operation the conversion converts here is illegal and has one
// pattern, which fails only before changing anything or on the way to
// failing the pass, and makes only legal operations: nothing it does needs
// undoing.

/// The most times the conversion folds one operation in place in a row.
constexpr unsigned kMaxInPlaceFolds = 8;

/// The operations the conversion of \p function visits and folds first:
/// those not legal, in its order, nothing inside a recursively legal one.
/// The conversion leaves every other operation as it is. Those of them that
/// no other of them holds are appended to \p roots, in the same order.
static SmallVector<Operation *>
findOperationsToConvert(Operation *function, const TargetLowering &lowering,
                        SmallVectorImpl<Operation *> &roots) {
  SmallVector<Operation *> visited;
  Operation *root = nullptr;
  // Whether an operation lies in the last root is told from its parent:
  // the walk goes in pre-order, so the parent was met before it and is in
  // `inRoot` when it lies in the root (or is the root). Asking the root
  // whether it holds each operation climbed every operation's parents,
  // which grew with the nesting squared (an elif chain nests each arm in
  // the one before). Only operations with regions can be parents.
  DenseSet<Operation *> inRoot;
  V::walkInConversionOrder(function, [&](Operation *op) {
    bool inside = false;
    if (root && root->getNumRegions() != 0) {
      Operation *parent = op->getParentOp();
      inside = parent == root || inRoot.contains(parent);
      if (inside && op->getNumRegions() != 0)
        inRoot.insert(op);
    }
    if (lowering.legalDialect && op->getDialect() == lowering.legalDialect)
      return WalkResult::advance();
    if (std::optional<ConversionTarget::LegalOpDetails> legal =
            lowering.legality.isLegal(op))
      return legal->isRecursivelyLegal ? WalkResult::skip()
                                       : WalkResult::advance();
    visited.push_back(op);
    if (!inside) {
      root = op;
      roots.push_back(op);
      inRoot.clear();
    }
    return WalkResult::advance();
  });
  return visited;
}

/// Makes the folds in place, and those of casts, that the conversion with
/// rollback makes of \p visited (an operation folded in place is looked
/// at again and the change stays; such a fold reads only the operation and
/// what it sees of its operands, the same now as when the conversion
/// reaches it), and tells whether that conversion would fold any other
/// operation into values (and then leaves the casts to it). A fold into
/// constants counts only where the constants can be lowered: the pop
/// dialect's cannot, and the conversion undoes such a fold.
static bool makeInPlaceFoldsAndFindOthers(ArrayRef<Operation *> visited,
                                          const TargetLowering &lowering,
                                          DenseSet<Operation *> &erased) {
  const ConversionTarget &legality = lowering.legality;
  const FrozenRewritePatternSet &patterns = lowering.patterns;
  auto lowerable = [&](Operation *constant) {
    return legality.isLegal(constant).has_value() ||
           patterns.getOpSpecificNativePatterns().count(constant->getName());
  };
  bool foldsIntoValues = false;
  SmallVector<std::pair<Operation *, SmallVector<Value, 1>>> castFolds;
  for (Operation *op : visited) {
    if (lowering.unfoldable.contains(op->getName()))
      continue;
    for (unsigned attempt = 0; attempt < kMaxInPlaceFolds; ++attempt) {
      if (matchPattern(op, m_Constant()))
        break;
      SmallVector<OpFoldResult> results;
      if (failed(op->fold(results)))
        break;
      if (!results.empty()) {
        if (llvm::all_of(results, llvm::IsaPred<Value>)) {
          if (isa<UnrealizedConversionCastOp>(op))
            castFolds.emplace_back(
                op, llvm::map_to_vector<1>(results, [](OpFoldResult result) {
                      return cast<Value>(result);
                    }));
          else
            foldsIntoValues = true;
          break;
        }
        // The pop dialect's constants are zado constants, which nothing
        // here lowers. Of others, which constants the fold would need, made
        // and then dropped.
        if (isa<POP::POPDialect>(op->getDialect()))
          break;
        OpBuilder builder(op);
        SmallVector<Value> values;
        SmallVector<Operation *> constants;
        if (succeeded(builder.tryFold(op, values, &constants)) &&
            llvm::all_of(constants, lowerable))
          foldsIntoValues = true;
        for (Operation *constant : constants)
          constant->erase();
        break;
      }
      if (legality.isLegal(op))
        break;
    }
  }
  if (foldsIntoValues)
    return true;
  // A cast of a cast back to the first type folds into the first value.
  // Such folds are made here, as the conversion with rollback makes them:
  // each was found on the IR as it was, and each use is replaced by the
  // value its replacement ends at. The value keeps the type the cast gave,
  // and the inner cast stays, dead, as it did.
  V::replaceFoldedOperations(castFolds);
  for (auto &fold : castFolds)
    erased.insert(fold.first);
  return false;
}

/// The configuration of a conversion of \p function by our own patterns;
/// nothing when the conversion would leave it as it is: every operation in
/// it is legal, so none is folded or rewritten. Most functions are so once
/// lower-zado-to-llvm has lowered their index arithmetic.
///
/// The conversion is given \p roots, the outermost operations of the
/// function that are not legal, instead of the function: it visits each
/// root and all it holds, as it would in the function, in the same order,
/// and nothing else but legal operations outside every root, which it
/// would leave as they are. A lowered function mostly holds llvm
/// operations around a few pop ones.
static std::optional<ConversionConfig>
configureOwnConversion(Operation *function, const TargetLowering &lowering,
                       SmallVectorImpl<Operation *> &roots) {
  SmallVector<Operation *> found;
  SmallVector<Operation *> visited =
      findOperationsToConvert(function, lowering, found);
  if (visited.empty())
    return std::nullopt;
  ConversionConfig config;
  // Our converter's materialisations only make unrealized casts: the
  // conversion's own casts stay rather than being built again.
  config.buildMaterializations = false;
  DenseSet<Operation *> erased;
  if (!makeInPlaceFoldsAndFindOthers(visited, lowering, erased)) {
    config.allowPatternRollback = false;
    config.foldingMode = DialectConversionFoldingMode::Never;
  }
  // Without folding, the conversion would leave each unrealized cast as it
  // is, when no pattern matches one (see TargetLowering::castsStay): a cast
  // root, mostly one lower-zado-to-llvm left, is not handed to it.
  bool castsStay = config.foldingMode == DialectConversionFoldingMode::Never &&
                   lowering.castsStay;
  // A cast folded away holds nothing: the conversion would not have seen
  // it either.
  for (Operation *root : found)
    if (!erased.contains(root) &&
        !(castsStay && isa<UnrealizedConversionCastOp>(root)))
      roots.push_back(root);
  return config;
}

TargetLowering &LowerPOPToLLVM::getLowering(
    TargetInfoAttr target, void *pluginEntry, TargetLowerings &kept,
    std::unique_ptr<TargetLowering> &ownLowering) {
  // A plug-in's patterns may keep what they learn from one function, so
  // they are made afresh for each; our own are kept for the next function.
  if (!pluginEntry)
    if (TargetLowering *lowering = kept.lookup(target))
      return *lowering;
  ownLowering = buildLowering(target, pluginEntry);
  if (pluginEntry)
    return *ownLowering;
  return kept.insert(target, std::move(ownLowering));
}

LogicalResult LowerPOPToLLVM::lowerFunction(Operation *function,
                                            TargetLowerings &kept) {
  PreparedFunction prepared;
  if (failed(prepareFunction(function, prepared)))
    return failure();
  if (prepared.empty)
    return success();
  std::unique_ptr<TargetLowering> ownLowering;
  TargetLowering &lowering =
      getLowering(prepared.target, prepared.pluginEntry, kept, ownLowering);
  V::ConversionErrorFilter ownErrorsOnly(&getContext());
  // A plug-in's patterns may rely on rollback.
  std::optional<ConversionConfig> config = ConversionConfig();
  SmallVector<Operation *> roots;
  if (prepared.pluginEntry)
    roots.push_back(function);
  else
    config = configureOwnConversion(function, lowering, roots);
  if (config && !roots.empty() &&
      failed(applyPartialConversion(roots, lowering.legality,
                                    lowering.patterns, *config)))
    return failure();
  // Every stack slot is an alloca now: whether one escapes is known.
  dropTailMarkersOverEscapingFrame(function);
  return success();
}

size_t LowerPOPToLLVM::tryLowerTogether(ArrayRef<Operation *> functions,
                                        TargetLowerings &kept,
                                        bool &failedOne) {
  MLIRContext *context = &getContext();
  SmallVector<Operation *> bodies;
  TargetInfoAttr common;
  {
    HeldItemDiagnostics checks(context, 1);
    bool ready = false;
    checks.runHolding(0, [&] {
      for (Operation *function : functions) {
        PreparedFunction prepared;
        if (failed(prepareFunction(function, prepared)))
          return;
        if (prepared.empty)
          continue;
        if (prepared.pluginEntry || (common && prepared.target != common))
          return;
        common = prepared.target;
        bodies.push_back(function);
      }
      ready = !checks.holdsAny(0);
    });
    if (!ready)
      return 0;
  }
  if (bodies.empty())
    return functions.size();

  std::unique_ptr<TargetLowering> unused;
  TargetLowering &lowering = getLowering(common, nullptr, kept, unused);
  // Each function is converted as it is alone, with or without rollback;
  // consecutive functions converted the same way share one conversion, and
  // a function the conversion would leave as it is takes none.
  SmallVector<Operation *> toConvert;
  SmallVector<std::pair<size_t, ConversionConfig>> runs;
  // Each function's roots, one after the other; rootsEnd[i] ends those of
  // toConvert[i].
  SmallVector<Operation *> roots;
  SmallVector<size_t> rootsEnd;
  for (Operation *function : bodies) {
    std::optional<ConversionConfig> config =
        configureOwnConversion(function, lowering, roots);
    if (!config)
      continue;
    if (runs.empty() ||
        runs.back().second.allowPatternRollback != config->allowPatternRollback)
      runs.emplace_back(toConvert.size(), *config);
    toConvert.push_back(function);
    rootsEnd.push_back(roots.size());
  }
  auto positionOf = [&](Operation *function) -> size_t {
    return llvm::find(functions, function) - functions.begin();
  };
  HeldItemDiagnostics said(context, runs.size());
  size_t handled = functions.size();
  for (auto [run, entry] : llvm::enumerate(runs)) {
    auto [first, config] = entry;
    size_t last =
        run + 1 < runs.size() ? runs[run + 1].first : toConvert.size();
    ArrayRef<Operation *> members =
        ArrayRef(toConvert).slice(first, last - first);
    size_t firstRoot = first ? rootsEnd[first - 1] : 0;
    ArrayRef<Operation *> memberRoots =
        ArrayRef(roots).slice(firstRoot, rootsEnd[last - 1] - firstRoot);
    bool converted = true;
    if (memberRoots.empty())
      continue;
    said.runHolding(run, [&] {
      V::ConversionErrorFilter ownErrorsOnly(context);
      converted = succeeded(applyPartialConversion(
          memberRoots, lowering.legality, lowering.patterns, config));
    });
    if (converted)
      continue;
    if (config.allowPatternRollback) {
      // Undone: this run's functions and those after it are lowered one by
      // one, and what this run said is dropped.
      handled = positionOf(members.front());
      for (size_t before = 0; before < run; ++before)
        said.emit(before);
      return handled;
    }
    // Without rollback, the conversion took the functions in order and
    // stopped at the first operation it could not convert: those before
    // that one's function are lowered as they would be alone, and said what
    // they would; the failed one said what it says alone (what comes before
    // the failure converts the same); those after it are untouched, left
    // for the caller.
    failedOne = true;
    // A failure that left no illegal operation behind (a materialisation
    // that failed) names no function: the run counts as taken, and the
    // functions after it are still left to the caller, so that their own
    // diagnostics are not lost.
    handled = positionOf(members.back()) + 1;
    for (Operation *function : members) {
      bool holdsIllegal =
          function
              ->walk([&](Operation *op) {
                return lowering.legality.isIllegal(op) ? WalkResult::interrupt()
                                                       : WalkResult::advance();
              })
              .wasInterrupted();
      if (holdsIllegal) {
        handled = positionOf(function) + 1;
        break;
      }
    }
    for (size_t upTo = 0; upTo <= run; ++upTo)
      said.emit(upTo);
    return handled;
  }
  for (Operation *function : bodies)
    dropTailMarkersOverEscapingFrame(function);
  // What the functions said while lowered together, in their order, as
  // each would have said it alone.
  said.emitAll();
  return handled;
}

void LowerPOPToLLVM::lowerModule(ModuleOp module) {
  MLIRContext *context = &getContext();
  SmallVector<Operation *> functions;
  for (auto function : module.getOps<LLVM::LLVMFuncOp>())
    functions.push_back(function);
  if (functions.empty())
    return;

  // Building the conversion's legalizer from the patterns costs about as
  // much as lowering a small function, so consecutive functions are lowered
  // by one conversion. Each function's lowering depends on it alone, so the
  // grouping, and with it the thread count, changes nothing in the result.
  // A few groups per worker even out functions of different sizes; a group
  // has at least a few functions, so that a small module does not build a
  // legalizer for each.
  constexpr size_t kGroupsPerWorker = 4;
  constexpr size_t kMinGroupSize = 8;
  size_t workers = getWorkerCount(context, functions.size());
  // One thread has nothing to even out: it lowers every function in one
  // group, and so builds no more legalizers than the functions need.
  size_t groupSize =
      workers == 1 ? functions.size()
                   : std::max(kMinGroupSize,
                              llvm::divideCeil(functions.size(),
                                               workers * kGroupsPerWorker));
  size_t groups = llvm::divideCeil(functions.size(), groupSize);
  auto sliceOf = [&](size_t group) {
    return ArrayRef(functions).slice(
        group * groupSize,
        std::min(groupSize, functions.size() - group * groupSize));
  };
  // The workers take the groups largest first: a function much larger than
  // the others (a program's main often is) would otherwise start when most
  // groups are done and hold the pass up alone. The order is free, as the
  // grouping is; the diagnostics still come out in function order.
  SmallVector<size_t> order(groups);
  std::iota(order.begin(), order.end(), 0);
  if (workers > 1) {
    SmallVector<size_t> sizes(groups, 0);
    for (size_t group = 0; group < groups; ++group)
      for (Operation *function : sliceOf(group))
        function->walk([&](Operation *) { ++sizes[group]; });
    llvm::sort(order, [&](size_t a, size_t b) {
      return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    });
  }
  HeldItemDiagnostics held(context, groups);
  std::atomic<bool> anyFailed{false};
  forEachWithWorkerState<TargetLowerings>(
      context, groups, [] { return TargetLowerings(); },
      [&](size_t position, TargetLowerings &kept) {
        ArrayRef<Operation *> slice = sliceOf(order[position]);
        // A group whose checks say anything or that mixes targets or a
        // plug-in's is lowered function by function, and so are the
        // functions after one whose conversion failed, so that each
        // function gets the diagnostics it gets alone.
        bool failedOne = false;
        size_t handled = tryLowerTogether(slice, kept, failedOne);
        if (failedOne)
          anyFailed = true;
        for (Operation *function : slice.drop_front(handled))
          if (failed(lowerFunction(function, kept)))
            anyFailed = true;
      },
      &held);
  SmallVector<size_t> positionOf(groups);
  for (size_t position = 0; position < groups; ++position)
    positionOf[order[position]] = position;
  for (size_t group = 0; group < groups; ++group)
    held.emit(positionOf[group]);
  if (anyFailed)
    signalPassFailure();
}

void LowerPOPToLLVM::runOnOperation() {
  Operation *op = getOperation();
  if (auto module = llvm::dyn_cast<ModuleOp>(op))
    return lowerModule(module);
  if (!llvm::isa<FunctionOpInterface>(op)) {
    op->emitError("lower-pop-to-llvm must be nested on a FunctionOpInterface");
    return signalPassFailure();
  }
  if (failed(lowerFunction(op, *lowerings)))
    signalPassFailure();
}

std::unique_ptr<Pass> V::ZADO::createLowerPOPToLLVMPass(PluginManager *manager,
                                                        bool lifetimeMarkers) {
  LowerPOPToLLVMOptions options;
  options.lifetimeMarkers = lifetimeMarkers;
  return std::make_unique<LowerPOPToLLVM>(options, manager);
}
