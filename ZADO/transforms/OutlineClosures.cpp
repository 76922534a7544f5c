//===- OutlineClosures.cpp - Parameter regions as generators --------------===//
//
// A zado.param.declare.region declares a compile-time parameter whose value
// is the nested function written in its region. Each such region moves into
// a top-level zado.generator of its own, and the region operation becomes a
// zado.param.declare whose value names it. Runtime values the region uses
// from outside travel through named compiler globals (stored at the
// declaring site, loaded at the top of the new generator); parameters of the
// enclosing code it uses become leading input parameters of the generator,
// bound at the declaring site.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOParamRegionOps.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/RegionUtils.h"

#include <optional>
#include <utility>

namespace V::ZADO {
#define GEN_PASS_DEF_OUTLINECLOSURES
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace DI = V::DebugInfo;

namespace {

/// The state of the outlining inside one top-level generator.
struct RegionOutliningContext {
  bool failed = false;
  ParamScopeVerifier &verifier;
  ParamScopeWalkCache &cache;
  bool debugBuild;
  GeneratorOp topGenerator;
  SymbolTable &symbols;
  unsigned &nameCounter;
  unsigned contextCounter = 0;
  SmallVector<Operation *> toErase;
};

void emitCaptureError(RegionOutliningContext &context, Value captured,
                      Operation *region, StringRef message) {
  InFlightDiagnostic diag = region->emitError(message);
  for (OpOperand &use : captured.getUses())
    if (region->isProperAncestor(use.getOwner())) {
      diag.attachNote(use.getOwner()->getLoc()) << "use of captured value here";
      break;
    }
  diag.attachNote(captured.getLoc()) << "captured value defined here";
  context.failed = true;
}

std::string getContextVariableName(GeneratorOp top, unsigned number) {
  return (top.getSymName() + "_context_var_" + Twine(number)).str();
}

/// The declaring site's location: in the subprogram of the enclosing
/// function when it has one, so the stores belong to its line table.
Location getDeclaringLocation(ParamDeclareRegionOp region) {
  for (Operation *parent = region->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (!isa<FunctionLike>(parent))
      continue;
    DI::DISubprogramAttr subprogram = DI::getFunctionSubprogram(parent);
    if (!subprogram)
      break;
    LocationAttr position;
    region.getLoc()->walk([&](Location nested) {
      if (isa<FileLineColRange>(nested)) {
        position = nested;
        return WalkResult::interrupt();
      }
      return WalkResult::advance();
    });
    if (!position)
      break;
    return FusedLoc::get(region.getContext(), {Location(position)}, subprogram);
  }
  return region.getLoc();
}

/// The parameters of the enclosing code that the region uses: those its
/// scope record found escaping, and those the types of its captured values
/// (and, in debug builds, its locations) name.
SmallVector<ParamDeclAttr>
collectCapturedParams(RegionOutliningContext &context, ParamDeclareRegionOp op,
                      ArrayRef<Value> captured,
                      SmallVectorImpl<ParamDeclRefAttr> &refs) {
  ParamScopeVerifier *record = &context.verifier;
  auto child = context.verifier.children.find(&op.getBodyRegion());
  if (child != context.verifier.children.end())
    record = child->second.get();

  ParamScopeWalker walker(context.cache);
  SmallVector<ParamDeclRefAttr, 6> found;
  bool contextual = false;
  uint64_t reach = 0;
  for (Value value : captured)
    walker.visitScopedType(value.getType(), found, contextual, reach, nullptr);
  if (context.debugBuild)
    op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
      if (nested != op && isa<ParamDeclareRegionOp>(nested))
        return WalkResult::skip();
      walker.visitScopedAttr(nested->getLoc(), found, contextual, reach,
                             nullptr);
      return WalkResult::advance();
    });
  for (ParamDeclRefAttr ref : found) {
    const ParamScopeVerifier::ParamDeclEntry *declared =
        record->lookupDecl(ref.getName());
    if (!declared)
      continue;
    Operation *declaring = declared->op;
    if (declaring != op && !op->isProperAncestor(declaring))
      record->externalRefs.insert(ref);
  }

  llvm::SetVector<ParamDeclAttr> params;
  for (ParamDeclRefAttr ref : record->externalRefs) {
    auto decl = ParamDeclAttr::get(op.getContext(), ref.getName(),
                                   ref.getType());
    if (params.insert(decl))
      refs.push_back(ref);
  }
  return SmallVector<ParamDeclAttr>(params.begin(), params.end());
}

void outlineParamRegion(RegionOutliningContext &context,
                        ParamDeclareRegionOp op) {
  MLIRContext *mlirContext = op.getContext();
  SetVector<Value> capturedSet;
  getUsedValuesDefinedAbove(op->getRegions(), capturedSet);
  SmallVector<Value> captured(capturedSet.begin(), capturedSet.end());
  auto generatorType = cast<GeneratorType>(op.getFuncTypeGenerator());
  auto funcType = cast<FuncType>(generatorType.getGeneratedType());
  if (!captured.empty() && !funcType.hasFlag(FuncTypeFlags::Capturing)) {
    emitCaptureError(
        context, captured.front(), op,
        "nested function is marked as @noncapturing, but it captures values");
    return;
  }

  SmallVector<ParamDeclRefAttr> refs;
  SmallVector<ParamDeclAttr> capturedParams =
      collectCapturedParams(context, op, captured, refs);
  SmallVector<ParamDeclAttr> inputParams(capturedParams);
  llvm::append_range(inputParams, op.getInputParams().getValue());

  // Named references to the captured parameters become positions in front
  // of the region's own parameters, which move back by as many.
  ParamSubstituter substituter(capturedParams, capturedParams.size());
  SmallVector<Type> paramTypes;
  for (ParamDeclAttr decl : capturedParams)
    paramTypes.push_back(substituter.substituteType(decl.getType(), 0));
  for (Type param : generatorType.getInputParams())
    paramTypes.push_back(substituter.substituteType(param, 0));
  auto functionType = cast<FunctionType>(
      substituter.substituteTypeByKey(funcType.getFunctionType(), 0));
  PogListAttr pogList;
  if (funcType.getPogList())
    pogList = dyn_cast_or_null<PogListAttr>(
        substituter.substituteAttr(funcType.getPogList(), 0));
  GeneratorType newGeneratorType = GeneratorType::getForFuncType(
      paramTypes, functionType, funcType.getArgConventions(),
      funcType.getFlags(), funcType.getMetadata(), PogListAttr(), pogList);

  std::string name = V::uniqueSymbolName(
      (context.topGenerator.getSymName() + "_" +
       op.getParamDecl().getName().getValue())
          .str(),
      context.symbols, context.nameCounter);
  OpBuilder builder(context.topGenerator);
  auto generator = GeneratorOp::create(
      builder, op.getLoc(), name, op.getSourceNameAttr(), newGeneratorType,
      op.getFunctionType(), inputParams, {}, op.getInlineLevel(),
      ExportKind::not_exported, /*external=*/false, TypedAttr(),
      op.getLinkageNameAttr(), op.getLLVMMetadataArray(),
      op.getLLVMArgMetadataArray(), PogListAttr());
  context.symbols.insert(generator);
  TypedAttr value = SymbolConstantAttr::get(
      mlirContext, FlatSymbolRefAttr::get(generator.getSymNameAttr()), {},
      cast<FuncTypeGeneratorType>(newGeneratorType));
  generator.getBodyRegion().takeBody(op.getBodyRegion());

  Block &entry = generator.getBodyRegion().front();
  OpBuilder loads = OpBuilder::atBlockBegin(&entry);
  for (auto [i, capture] : llvm::enumerate(captured)) {
    if (isa<V::ZADO::NoneType>(capture.getType())) {
      emitCaptureError(context, capture, op,
                       "we do not expect the capturing of None type.");
      return;
    }
    Value loaded = V::ZADO::POP::CompilerGlobalLoadOp::create(
        loads, op.getLoc(), capture.getType(),
        loads.getStringAttr(getContextVariableName(
            context.topGenerator, context.contextCounter + i)));
    for (OpOperand &use : llvm::make_early_inc_range(capture.getUses())) {
      Operation *user = use.getOwner();
      if (!generator->isProperAncestor(user))
        continue;
      // A lifetime marker speaks of the outer allocation, not of the copy.
      if (isa<V::ZADO::POP::StackAllocLifetimeStartOp,
              V::ZADO::POP::StackAllocLifetimeEndOp>(user))
        user->eraseOperand(use.getOperandNumber());
      else
        use.set(loaded);
    }
  }
  DI::renameFunctionSubprogram(generator, generator.getSymNameAttr());

  if (!refs.empty()) {
    SmallVector<TypedAttr> values(refs.begin(), refs.end());
    for (Type param : generatorType.getInputParams())
      values.push_back(UnboundAttr::get(mlirContext, param));
    value = BindParamsAttr::getDefault(value, values);
  }

  OpBuilder site(op);
  Location siteLoc = getDeclaringLocation(op);
  for (auto [i, capture] : llvm::enumerate(captured))
    V::ZADO::POP::CompilerGlobalStoreOp::create(
        site, siteLoc,
        site.getStringAttr(getContextVariableName(context.topGenerator,
                                                  context.contextCounter + i)),
        capture);
  ParamDeclareOp::create(site, siteLoc, op.getParamDecl(), value);
  context.toErase.push_back(op);
  context.contextCounter += captured.size();
}

/// The parameter regions in \p op, in the order of a post-order walk. Only
/// an operation with regions can be or hold one: the others are passed
/// over without a call for each.
void collectParamRegions(Operation *op,
                         SmallVectorImpl<ParamDeclareRegionOp> &regions) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (nested.getNumRegions() != 0)
          collectParamRegions(&nested, regions);
  if (auto region = dyn_cast<ParamDeclareRegionOp>(op))
    regions.push_back(region);
}

struct OutlineClosures
    : V::ZADO::impl::OutlineClosuresBase<OutlineClosures> {
  using OutlineClosuresBase::OutlineClosuresBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    // Made for the first generator with regions to outline: most programs
    // have none, and nothing before it adds or removes a symbol.
    std::optional<SymbolTable> symbols;
    unsigned nameCounter = 0;
    SmallVector<GeneratorOp> generators(module.getOps<GeneratorOp>());

    // The parameter scopes of every generator are verified on the
    // context's threads: verifying one reads and marks only what it holds,
    // and outlining a region of one moves it into a new generator without
    // touching the others. Each verification's diagnostics are held and
    // shown just before its generator is outlined, in module order, and no
    // further once an outlining failed, as when each generator was verified
    // right before its own outlining.
    //
    // The first worker walks with the module's collector cache, which the
    // passes before have filled and those after read (its entries depend on
    // the element alone, see ParameterCollectorAnalysis); every other
    // worker with a cache of its own. Each worker keeps one table of
    // operation kinds for all the generators it walks.
    struct WalkState {
      ParamScopeWalkCache *cache;
      std::unique_ptr<ParamScopeOpKinds> kinds;
    };
    // A generator that an earlier pass walked as it is now (verify-parameters
    // keeps the walks of the bodies its simplification left alone) is not
    // walked again.
    std::vector<std::unique_ptr<ParamScopeSummary>> verifiers =
        takeKeptSummaries(getCachedAnalysis<GeneratorScopeSummariesAnalysis>(),
                          generators);
    std::vector<SmallVector<ParamDeclareRegionOp, 0>> regions(generators.size());
    V::HeldItemDiagnostics held(&getContext(), generators.size());
    ParamScopeWalkCache &shared = getAnalysis<ParameterCollectorAnalysis>().cache;
    SmallVector<std::unique_ptr<ParamScopeWalkCache>> ownCaches;
    bool sharedTaken = false;
    SmallVector<WalkState, 1> states = V::forEachWithWorkerState<WalkState>(
        &getContext(), generators.size(),
        [&]() -> WalkState {
          auto kinds = std::make_unique<ParamScopeOpKinds>();
          if (!std::exchange(sharedTaken, true))
            return {&shared, std::move(kinds)};
          ownCaches.push_back(std::make_unique<ParamScopeWalkCache>());
          return {ownCaches.back().get(), std::move(kinds)};
        },
        [&](size_t index, WalkState &state) {
          GeneratorOp top = generators[index];
          if (!verifiers[index]) {
            auto verifier =
                std::make_unique<ParamScopeSummary>(top.getBodyRegion());
            (void)verifier->verify(*state.cache, *state.kinds);
            verifiers[index] = std::move(verifier);
          }
          collectParamRegions(top, regions[index]);
        },
        &held,
        [&](size_t workers) {
          return V::orderLargeItemsFirst(
              workers, generators.size(), [&](size_t index, size_t limit) {
                return V::countOperationsUpTo(generators[index], limit);
              });
        });

    // A generator without regions to outline is left as it is: its walk
    // stays true for the passes up to the elaboration, which take it instead
    // of walking the generator again, unless it reported something.
    auto &kept = getAnalysis<GeneratorScopeSummariesAnalysis>().summaries;
    kept.clear();
    for (auto [index, top] : llvm::enumerate(generators)) {
      bool quiet = !held.holdsAny(index);
      held.emit(index);
      if (regions[index].empty()) {
        if (quiet)
          kept[top] = std::move(verifiers[index]);
        verifiers[index].reset();
        continue;
      }
      if (!symbols)
        symbols.emplace(module);
      RegionOutliningContext context{/*failed=*/false, *verifiers[index],
                                     *states.front().cache, debugBuild, top,
                                     *symbols, nameCounter};
      for (ParamDeclareRegionOp op : regions[index]) {
        outlineParamRegion(context, op);
        if (context.failed)
          break;
      }
      if (context.failed)
        return signalPassFailure();
      for (Operation *op : context.toErase)
        op->erase();
      verifiers[index].reset();
    }
    markAnalysesPreserved<GeneratorScopeSummariesAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createOutlineClosuresPass(bool debugBuild) {
  OutlineClosuresOptions options;
  options.debugBuild = debugBuild;
  return std::make_unique<OutlineClosures>(options);
}
