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
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/PassCopyState.h"
#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Conversion/NVVMToLLVM/NVVMToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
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
  explicit TargetLowering(TargetInfoAttr target)
      : converter(target), legality(*target.getContext()) {}

  ZADOToLLVMTypeConverter converter;
  ConversionTarget legality;
  FrozenRewritePatternSet patterns;
};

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
  explicit LowerPOPToLLVM(PluginManager *manager) : plugins(manager) {}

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
  /// no plug-in serves, their checks say nothing and the conversion
  /// succeeds; false, with nothing said and nothing converted, otherwise.
  bool tryLowerTogether(ArrayRef<Operation *> functions, TargetLowerings &kept);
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
  auto lowering = std::make_unique<TargetLowering>(target);
  ConversionTarget &legality = lowering->legality;
  legality.addIllegalDialect<POP::POPDialect>();
  legality.addIllegalDialect<index::IndexDialect>();
  legality.addLegalDialect("debuginfo");
  legality.addLegalDialect<LLVM::LLVMDialect>();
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
  return lowering;
}

/// A plain store of an array that many values build becomes one store per
/// element. As one first-class aggregate the array reaches LLVM's
/// instruction selection as a chain of insertions, each of which copies
/// every element before it: a list literal of ten thousand elements took
/// minutes to compile at -O0.
static void splitStoresOfBuiltArrays(Operation *function) {
  constexpr size_t kMinElements = 16;
  SmallVector<POP::StoreOp> stores;
  function->walk([&](POP::StoreOp store) {
    auto create = store.getValue().getDefiningOp<POP::ArrayCreateOp>();
    if (create && create->hasOneUse() &&
        create.getElements().size() >= kMinElements &&
        !store.getAlignmentAttr() && !isSetFlag(store.getIsVolatileAttr()) &&
        !isSetFlag(store.getIsNonTemporalAttr()) && !store.isAtomic() &&
        !store.getSyncscopeAttr())
      stores.push_back(store);
  });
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
  Operation *withCFG = nullptr;
  function->walk([&](Operation *op) {
    for (Region &region : op->getRegions()) {
      if (!region.empty() && std::next(region.begin()) != region.end()) {
        withCFG = op;
        return WalkResult::interrupt();
      }
    }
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

  splitStoresOfBuiltArrays(function);

  prepared.target = findLoweringTarget(function);
  if (!prepared.target)
    return failure();
  prepared.pluginEntry = plugins.findEntryPoint(
      prepared.target.getTriple().str(), populateLowerPOPToLLVMPatternsHook);
  return success();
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
  if (failed(applyPartialConversion(function, lowering.legality,
                                    lowering.patterns)))
    return failure();
  // Every stack slot is an alloca now: whether one escapes is known.
  dropTailMarkersOverEscapingFrame(function);
  return success();
}

bool LowerPOPToLLVM::tryLowerTogether(ArrayRef<Operation *> functions,
                                      TargetLowerings &kept) {
  MLIRContext *context = &getContext();
  HeldItemDiagnostics attempt(context, 1);
  bool lowered = false;
  attempt.runHolding(0, [&] {
    SmallVector<Operation *> bodies;
    TargetInfoAttr common;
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
    if (attempt.holdsAny(0))
      return;
    if (!bodies.empty()) {
      std::unique_ptr<TargetLowering> unused;
      TargetLowering &lowering = getLowering(common, nullptr, kept, unused);
      V::ConversionErrorFilter ownErrorsOnly(context);
      if (failed(applyPartialConversion(bodies, lowering.legality,
                                        lowering.patterns)))
        return;
      for (Operation *function : bodies)
        dropTailMarkersOverEscapingFrame(function);
    }
    lowered = true;
  });
  if (!lowered)
    return false;
  // What the functions said while lowered together, in their order, as
  // each would have said it alone.
  attempt.emit(0);
  return true;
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
  size_t groupSize = std::max(
      kMinGroupSize,
      llvm::divideCeil(functions.size(), workers * kGroupsPerWorker));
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
        // A group whose checks say anything, that mixes targets or a
        // plug-in's, or whose conversion fails is lowered function by
        // function (a failed conversion is rolled back), so that each
        // function gets the diagnostics it gets alone.
        if (tryLowerTogether(slice, kept))
          return;
        for (Operation *function : slice)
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

std::unique_ptr<Pass> V::ZADO::createLowerPOPToLLVMPass(PluginManager *manager) {
  return std::make_unique<LowerPOPToLLVM>(manager);
}
