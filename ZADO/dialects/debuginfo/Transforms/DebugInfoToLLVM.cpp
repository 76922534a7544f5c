//===- DebugInfoToLLVM.cpp - The convert-debuginfo-to-llvm pass -----------===//
//
// Turns the program's own debug information into the llvm dialect's: values
// and kills become llvm.intr.dbg.value, line-table markers a one-instruction
// inline assembly statement, and every location carries LLVM debug
// attributes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/support/ir/SelectiveConversion.h"
#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/dialects/debuginfo/Transforms/LLVMTranslation.h"
#include "ZADO/dialects/target/TargetInfo.h"

#include "mlir/Conversion/LLVMCommon/LoweringOptions.h"
#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace V::DebugInfo {
#define GEN_PASS_DEF_DEBUGINFOTOLLVM
#include "ZADO/dialects/debuginfo/DebugInfoPasses.h.inc"
} // namespace V::DebugInfo

namespace {

/// What differs between targets: the line-table instruction and the steps
/// around the conversion.
struct DebugInfoLoweringStrategy {
  std::string lineTableInstruction;
  std::function<void(ModuleOp)> beforeConversion;
  std::function<void(ModuleOp)> afterConversion;
};

Location replaceLocation(AttrTypeReplacer &replacer, Location loc) {
  auto replaced = llvm::dyn_cast_if_present<LocationAttr>(
      replacer.replace(Attribute(loc)));
  return replaced ? Location(replaced) : UnknownLoc::get(loc->getContext());
}

struct ConvertKillOp : public OpRewritePattern<KillOp> {
  ConvertKillOp(MLIRContext *context, AttrTypeReplacer &replacer)
      : OpRewritePattern(context), replacer(replacer) {}
  LogicalResult matchAndRewrite(KillOp op,
                                PatternRewriter &rewriter) const override {
    Location loc = replaceLocation(replacer, op.getLoc());
    auto variable = llvm::dyn_cast_if_present<LLVM::DILocalVariableAttr>(
        replacer.replace(Attribute(op.getValueInfo())));
    auto empty = LLVM::LLVMStructType::getLiteral(getContext(), {});
    Value undef = LLVM::UndefOp::create(rewriter, op.getLoc(), empty);
    LLVM::DbgValueOp::create(rewriter, loc, undef, variable, nullptr);
    rewriter.eraseOp(op);
    return success();
  }
  AttrTypeReplacer &replacer;
};

struct ConvertValueOp : public OpRewritePattern<ValueOp> {
  ConvertValueOp(MLIRContext *context, AttrTypeReplacer &replacer)
      : OpRewritePattern(context), replacer(replacer) {}
  LogicalResult matchAndRewrite(ValueOp op,
                                PatternRewriter &rewriter) const override {
    Location loc = replaceLocation(replacer, op.getLoc());
    auto variable = llvm::dyn_cast_if_present<LLVM::DILocalVariableAttr>(
        replacer.replace(Attribute(op.getValueInfo())));
    auto expr = llvm::dyn_cast_if_present<LLVM::DIExpressionAttr>(
        replacer.replace(Attribute(op.getConversionExpr())));
    LLVM::DbgValueOp::create(rewriter, loc, op.getValue(), variable, expr);
    rewriter.eraseOp(op);
    return success();
  }
  AttrTypeReplacer &replacer;
};

struct ConvertOpLocations : public RewritePattern {
  ConvertOpLocations(MLIRContext *context, AttrTypeReplacer &replacer)
      : RewritePattern(MatchAnyOpTypeTag(), 1, context), replacer(replacer) {}
  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &rewriter) const override {
    rewriter.modifyOpInPlace(op, [&] { replaceDebugInfoInOp(replacer, op); });
    return success();
  }
  AttrTypeReplacer &replacer;
};

struct ConvertLineTableLocOp : public OpRewritePattern<LineTableLocOp> {
  ConvertLineTableLocOp(MLIRContext *context, AttrTypeReplacer &replacer,
                        std::string instruction)
      : OpRewritePattern(context), replacer(replacer),
        instruction(std::move(instruction)) {}
  LogicalResult matchAndRewrite(LineTableLocOp op,
                                PatternRewriter &rewriter) const override {
    Location loc = replaceLocation(replacer, op.getLoc());
    LLVM::InlineAsmOp::create(
        rewriter, loc, TypeRange(), ValueRange(),
        rewriter.getStringAttr(instruction), rewriter.getStringAttr(""),
        rewriter.getUnitAttr(), UnitAttr(),
        LLVM::TailCallKindAttr::get(getContext(),
                                    LLVM::tailcallkind::TailCallKind::None),
        LLVM::AsmDialectAttr::get(getContext(), LLVM::AsmDialect::AD_ATT),
        ArrayAttr());
    rewriter.eraseOp(op);
    return success();
  }
  AttrTypeReplacer &replacer;
  std::string instruction;
};

bool hasDebugInfoFusion(Location loc) {
  // Asked of every operation of the module: the kinds locations are made of
  // are looked through here, anything else by the generic walk, which also
  // searches a fusion's own metadata.
  if (isa<FileLineColRange, UnknownLoc>(loc))
    return false;
  if (auto name = dyn_cast<NameLoc>(loc))
    return hasDebugInfoFusion(name.getChildLoc());
  if (auto call = dyn_cast<CallSiteLoc>(loc))
    return hasDebugInfoFusion(call.getCallee()) ||
           hasDebugInfoFusion(call.getCaller());
  if (auto fused = dyn_cast<FusedLoc>(loc); fused && !fused.getMetadata())
    return llvm::any_of(fused.getLocations(), hasDebugInfoFusion);
  return loc->walk([](Location nested) {
               return isDebugInfoFusedLoc(nested) ? WalkResult::interrupt()
                                                  : WalkResult::advance();
             })
      .wasInterrupted();
}

/// Legal when neither the operation's location nor the locations of its
/// own block arguments carry debuginfo metadata.
bool isDebugInfoFreeOp(Operation *op) {
  if (hasDebugInfoFusion(op->getLoc()))
    return false;
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument argument : block.getArguments())
        if (hasDebugInfoFusion(argument.getLoc()))
          return false;
  return true;
}

void sinkKillsOfFullFunctions(ModuleOp module) {
  for (Operation &op : module.getBody()->getOperations()) {
    if (!llvm::isa<FunctionOpInterface>(op))
      continue;
    DISubprogramAttr subprogram = getFunctionSubprogram(&op);
    if (subprogram && subprogram.getCompileUnit() &&
        subprogram.getCompileUnit().getEmissionKind() == EmissionKind::Full)
      sinkVariableKills(&op);
  }
}

DebugInfoLoweringStrategy getDebugInfoLoweringStrategy(V::TargetInfoAttr target,
                                                       bool tradeoffPerf) {
  llvm::Triple::ArchType arch =
      target ? target.getTriple().getArch() : llvm::Triple::UnknownArch;
  if (arch == llvm::Triple::nvptx || arch == llvm::Triple::nvptx64)
    return {"pmevent.mask 0;",
            [](ModuleOp module) {
              module.walk([](KillOp kill) { kill->erase(); });
            },
            [](ModuleOp) {}};
  if (arch == llvm::Triple::amdgcn)
    return {"S_NOP 0;", [](ModuleOp) {}, [](ModuleOp) {}};
  return {"nop", sinkKillsOfFullFunctions, [tradeoffPerf](ModuleOp module) {
            if (tradeoffPerf)
              spillDebugVariables(module);
          }};
}

/// True when the expression refers to a value's address anywhere.
bool containsReference(DIExprAttr expr) {
  return expr
      .walk([](DIRefOfExprAttr) { return WalkResult::interrupt(); })
      .wasInterrupted();
}

struct DebugInfoToLLVM
    : public V::DebugInfo::impl::DebugInfoToLLVMBase<DebugInfoToLLVM> {
  using DebugInfoToLLVMBase::DebugInfoToLLVMBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = &getContext();

    ConversionTarget target(*context);
    target.addIllegalDialect<DebugInfoDialect>();
    V::declareDialectOperations(target, context,
                                DebugInfoDialect::getDialectNamespace(), false);
    // The operations of the LLVM dialect, nearly all a lowered module
    // holds, get the rule of unknown operations under their own names.
    V::declareDialectOperations(target, context,
                                LLVM::LLVMDialect::getDialectNamespace(),
                                isDebugInfoFreeOp);
    target.addLegalOp<LLVM::DbgValueOp>();
    target.markUnknownOpDynamicallyLegal(isDebugInfoFreeOp);

    LowerToLLVMOptions options(context);
    LLVMTypeConverter typeConverter(context, options);
    AttrTypeReplacer typeReplacer;
    populateDITypeReplacer(typeReplacer);
    addTypeConverterRule(typeReplacer, typeConverter);
    addLLVMTypeRules(typeReplacer, typeConverter);
    DebugInfoLLVMTranslator translator(typeReplacer);
    AttrTypeReplacer replacer;
    replacer.addReplacement(
        [&](Attribute attr) -> std::optional<std::pair<Attribute, WalkResult>> {
          if (!isDebugInfoDialectAttr(attr))
            return std::nullopt;
          return std::make_pair(translator.translateAttribute(attr),
                                WalkResult::advance());
        });

    RewritePatternSet patterns(context);
    patterns.add<ConvertKillOp, ConvertValueOp, ConvertOpLocations>(context,
                                                                    replacer);
    DebugInfoLoweringStrategy strategy =
        getDebugInfoLoweringStrategy(V::getModuleTargetInfo(module),
                                     tradeoffPerf);
    patterns.add<ConvertLineTableLocOp>(context, replacer,
                                        strategy.lineTableInstruction);

    strategy.beforeConversion(module);
    // The walk that drops the values read through a reference also tells
    // whether the conversion has anything to do: an operation of the
    // dialect, or one whose position (or an argument's) carries debug
    // information. The conversion's own scan sees no more operations than
    // this walk, so where it finds none, that scan (a legality query per
    // operation) is left out; and with no llvm.intr.dbg.value before and
    // none made, the spill after it has nothing to look at. A build without
    // debug information holds neither.
    Dialect *dialect = getContext().getLoadedDialect<DebugInfoDialect>();
    bool converts = false;
    bool holdsDebugValues = false;
    module->walk([&](Operation *op) {
      if (op->getDialect() == dialect) {
        converts = true;
        if (auto value = dyn_cast<ValueOp>(op);
            value && containsReference(value.getConversionExpr()))
          value->erase();
        return;
      }
      if (isa<LLVM::DbgValueOp>(op))
        holdsDebugValues = true;
      else if (!converts && !isDebugInfoFreeOp(op))
        converts = true;
    });
    if (converts) {
      V::ConversionErrorFilter ownErrorsOnly(module.getContext());
      if (failed(V::applyPartialConversionWhereNeeded(
              module, target, FrozenRewritePatternSet(std::move(patterns))))) {
        signalPassFailure();
        return;
      }
    }
    if (converts || holdsDebugValues)
      strategy.afterConversion(module);
  }
};
} // namespace

std::unique_ptr<Pass> V::DebugInfo::createDebugInfoToLLVMPass() {
  return std::make_unique<DebugInfoToLLVM>();
}

std::unique_ptr<Pass> V::DebugInfo::createDebugInfoToLLVMPass(bool tradeoffPerf) {
  DebugInfoToLLVMOptions options;
  options.tradeoffPerf = tradeoffPerf;
  return std::make_unique<DebugInfoToLLVM>(options);
}
