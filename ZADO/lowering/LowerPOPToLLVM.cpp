//===- LowerPOPToLLVM.cpp - The function-level pop lowering ---------------===//
//
// A partial dialect conversion of one function body from `pop` and `index`
// to `llvm`. The module-level pop operations stay for the global lowering;
// on Apple GPU targets the operations the AIR conversions handle stay too.
// The pass runs nested on functions, possibly on several at once: each copy
// of the pass keeps the converter and patterns it built for the next
// function it lowers, and shares only the plug-in manager.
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
#include "ZADO/support/ir/PassCopyState.h"

#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Conversion/NVVMToLLVM/NVVMToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Transforms/DialectConversion.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERPOPTOLLVM
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// `V_ZADO_populateLowerPOPToLLVMPatterns`: lets the plug-in that serves the
/// target add conversion patterns of its own.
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

struct LowerPOPToLLVM : public V::ZADO::impl::LowerPOPToLLVMBase<LowerPOPToLLVM> {
  explicit LowerPOPToLLVM(PluginManager *manager) : plugins(manager) {}

  void runOnOperation() override;

private:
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

void LowerPOPToLLVM::runOnOperation() {
  Operation *function = getOperation();
  if (!llvm::isa<FunctionOpInterface>(function)) {
    function->emitError("lower-pop-to-llvm must be nested on a FunctionOpInterface");
    return signalPassFailure();
  }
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
    return signalPassFailure();
  }
  if (function->getRegion(0).empty())
    return;

  splitStoresOfBuiltArrays(function);

  TargetInfoAttr target = findLoweringTarget(function);
  if (!target)
    return signalPassFailure();

  // A plug-in's patterns may keep what they learn from one function, so
  // they are made afresh for each; our own are kept for the next function.
  void *pluginEntry = plugins.findEntryPoint(
      target.getTriple().str(), "V_ZADO_populateLowerPOPToLLVMPatterns");
  std::unique_ptr<TargetLowering> ownLowering;
  TargetLowering *lowering = pluginEntry ? nullptr : lowerings->lookup(target);
  if (!lowering) {
    ownLowering = buildLowering(target, pluginEntry);
    lowering = ownLowering.get();
    if (!pluginEntry)
      lowering = &lowerings->insert(target, std::move(ownLowering));
  }

  V::ConversionErrorFilter ownErrorsOnly(&getContext());
  if (failed(applyPartialConversion(function, lowering->legality,
                                    lowering->patterns)))
    return signalPassFailure();
  // Every stack slot is an alloca now: whether one escapes is known.
  dropTailMarkersOverEscapingFrame(function);
}

std::unique_ptr<Pass> V::ZADO::createLowerPOPToLLVMPass(PluginManager *manager) {
  return std::make_unique<LowerPOPToLLVM>(manager);
}
