//===- LowerZADOToLLVM.cpp - The zado dialect to the llvm dialect ---------===//
//
// The first pass of the lowering to LLVM: it stamps the module with the LLVM
// triple and data layout of its target, converts the zado operations, moves
// AMDGPU kernels' by-reference struct arguments into the constant address
// space, and rewrites the signatures of C-convention functions the way the
// target's C compilers pass their arguments and results.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/lowering/CABI.h"
#include "ZADO/lowering/Constants.h"
#include "ZADO/lowering/DebugInfoTypeConverter.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"
#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Iterators.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Transforms/DialectConversion.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERZADOTOLLVM
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

//===----------------------------------------------------------------------===//
// AMDGPU kernels
//===----------------------------------------------------------------------===//

/// Kernel arguments passed by reference live in the constant address space;
/// the body keeps seeing a generic pointer through one cast.
void adjustAMDGPUKernels(ModuleOp module) {
  MLIRContext *context = module.getContext();
  auto generic = LLVM::LLVMPointerType::get(context);
  auto kernelPointer = LLVM::LLVMPointerType::get(context, 4);
  for (auto function : module.getOps<LLVM::LLVMFuncOp>()) {
    if (function.getCConv() != LLVM::cconv::CConv::AMDGPU_KERNEL)
      continue;
    LLVM::LLVMFunctionType type = function.getFunctionType();
    SmallVector<Type> params(type.getParams());
    bool changed = false;
    for (unsigned i = 0; i < params.size(); ++i) {
      DictionaryAttr attrs = function.getArgAttrDict(i);
      auto byRef = attrs ? dyn_cast_or_null<TypeAttr>(
                               attrs.get(LLVM::LLVMDialect::getByRefAttrName()))
                         : TypeAttr();
      if (!byRef || !isa<LLVM::LLVMStructType>(byRef.getValue()) ||
          !isa<LLVM::LLVMPointerType>(params[i]))
        continue;
      params[i] = kernelPointer;
      changed = true;
      if (function.isExternal())
        continue;
      BlockArgument argument = function.getArgument(i);
      argument.setType(kernelPointer);
      OpBuilder builder(context);
      builder.setInsertionPointToStart(&function.getBody().front());
      auto cast = LLVM::AddrSpaceCastOp::create(builder, function.getLoc(),
                                                generic, argument);
      argument.replaceAllUsesExcept(cast, cast);
    }
    if (changed)
      function.setFunctionType(LLVM::LLVMFunctionType::get(
          type.getReturnType(), params, type.isVarArg()));
  }
}

//===----------------------------------------------------------------------===//
// C-convention signatures
//===----------------------------------------------------------------------===//

/// A stack slot through which a value is reinterpreted between
/// \p valueType and \p coercedType: sized for the larger, aligned for both.
Value createCoercionSlot(ImplicitLocOpBuilder &builder, Type pointerType,
                         Type valueType, Type coercedType,
                         TargetInfoAttr target) {
  CoercionSlotLayout layout =
      getCoercionSlotLayout(target, valueType, coercedType);
  Value one = LLVM::ConstantOp::create(builder, builder.getI32Type(),
                                       builder.getI32IntegerAttr(1));
  return LLVM::AllocaOp::create(builder, pointerType, layout.type, one,
                                layout.alignment);
}

void setFunctionArgAttr(LLVM::LLVMFuncOp function, unsigned position,
                        StringRef name, Attribute value) {
  NamedAttrList attrs(function.getArgAttrDict(position));
  if (attrs.get(name) == value)
    return;
  attrs.set(name, value);
  function.setArgAttrs(position, attrs.getDictionary(function.getContext()));
}

void lowerCABIFunctionSignature(LLVM::LLVMFuncOp function, const CABIInfo &info) {
  MLIRContext *context = function.getContext();
  TargetInfoAttr target = info.getTarget();
  Location loc = function.getLoc();
  LLVM::LLVMFunctionType type = function.getFunctionType();
  ArrayRef<Type> params = type.getParams();
  Type resultType = type.getReturnType();
  bool hasResult = !isa<LLVM::LLVMVoidType>(resultType);

  CABIArgInfo result;
  if (hasResult)
    result = info.classifyReturn(resultType, loc);
  // Registers are counted over the whole parameter list, as the callers
  // count them.
  SmallVector<CABIArgInfo> args =
      info.classifyArguments(params, loc, params.size(), result);
  auto isDirect = [](const CABIArgInfo &a) {
    return a.kind == CABIArgKind::Direct;
  };
  if (isDirect(result) && llvm::all_of(args, isDirect))
    return;

  auto generic = LLVM::LLVMPointerType::get(context);
  SmallVector<Type> newParams;
  // The attributes of each parameter go with it to its new position; a value
  // that changes form (split, coerced, passed by address) leaves the
  // attributes of its old form behind.
  SmallVector<DictionaryAttr> newArgAttrs;
  SmallVector<std::pair<unsigned, Type>> byValPositions;
  auto emptyDict = DictionaryAttr::get(context);
  if (result.sret) {
    newParams.push_back(generic);
    newArgAttrs.push_back(emptyDict);
  }
  for (auto [index, arg] : llvm::enumerate(args)) {
    DictionaryAttr old = function.getArgAttrDict(index);
    if (isDirect(arg)) {
      newParams.push_back(params[index]);
      newArgAttrs.push_back(old ? old : emptyDict);
    } else if (arg.indirect) {
      if (arg.byVal)
        byValPositions.push_back({newParams.size(), params[index]});
      newParams.push_back(generic);
      newArgAttrs.push_back(emptyDict);
    } else {
      newParams.push_back(arg.coerceType0);
      newArgAttrs.push_back(emptyDict);
      if (arg.isPair()) {
        newParams.push_back(arg.coerceType1);
        newArgAttrs.push_back(emptyDict);
      }
    }
  }
  Type coercedResult;
  if (result.isPair())
    coercedResult = LLVM::LLVMStructType::getLiteral(
        context, {result.coerceType0, result.coerceType1});
  else if (result.coerceType0)
    coercedResult = result.coerceType0;
  Type newResult = result.sret       ? LLVM::LLVMVoidType::get(context)
                   : coercedResult ? coercedResult
                                   : resultType;

  if (!function.isExternal()) {
    Block &entry = function.getBody().front();
    ImplicitLocOpBuilder builder(loc, context);
    builder.setInsertionPointToStart(&entry);
    unsigned numOld = entry.getNumArguments();
    for (auto [index, arg] : llvm::enumerate(args)) {
      BlockArgument old = entry.getArgument(index);
      Type oldType = old.getType();
      Location argLoc = old.getLoc();
      Value replacement;
      if (isDirect(arg)) {
        replacement = entry.addArgument(oldType, argLoc);
      } else if (arg.indirect) {
        Value pointer = entry.addArgument(generic, argLoc);
        replacement = LLVM::LoadOp::create(builder, oldType, pointer);
      } else if (arg.isPair()) {
        Value first = entry.addArgument(arg.coerceType0, argLoc);
        Value second = entry.addArgument(arg.coerceType1, argLoc);
        Type pair = LLVM::LLVMStructType::getLiteral(
            context, {arg.coerceType0, arg.coerceType1});
        Value slot =
            createCoercionSlot(builder, generic, oldType, pair, target);
        Value packed = LLVM::UndefOp::create(builder, pair);
        packed = LLVM::InsertValueOp::create(builder, packed, first,
                                             ArrayRef<int64_t>{0});
        packed = LLVM::InsertValueOp::create(builder, packed, second,
                                             ArrayRef<int64_t>{1});
        LLVM::StoreOp::create(builder, packed, slot);
        replacement = LLVM::LoadOp::create(builder, oldType, slot);
      } else {
        Value coerced = entry.addArgument(arg.coerceType0, argLoc);
        Value slot = createCoercionSlot(builder, generic, oldType,
                                            arg.coerceType0, target);
        LLVM::StoreOp::create(builder, coerced, slot);
        replacement = LLVM::LoadOp::create(builder, oldType, slot);
      }
      old.replaceAllUsesWith(replacement);
    }
    entry.eraseArguments(0, numOld);

    if (result.sret) {
      Value out = entry.insertArgument(0u, generic, loc);
      function.walk([&](LLVM::ReturnOp ret) {
        if (ret.getNumOperands() == 0)
          return;
        OpBuilder at(ret);
        LLVM::StoreOp::create(at, ret.getLoc(), ret.getOperand(0), out);
        ret->setOperands({});
      });
    } else if (coercedResult) {
      builder.setInsertionPointToStart(&entry);
      Value slot = createCoercionSlot(builder, generic, resultType,
                                          coercedResult, target);
      function.walk([&](LLVM::ReturnOp ret) {
        if (ret.getNumOperands() == 0)
          return;
        OpBuilder at(ret);
        LLVM::StoreOp::create(at, ret.getLoc(), ret.getOperand(0), slot);
        Value loaded =
            LLVM::LoadOp::create(at, ret.getLoc(), coercedResult, slot);
        ret->setOperands(loaded);
      });
    }
  }

  ArrayAttr oldResultAttrs = function.getResAttrsAttr();
  function.setFunctionType(
      LLVM::LLVMFunctionType::get(newResult, newParams, type.isVarArg()));
  function.setAllArgAttrs(newArgAttrs);
  // Result attributes describe the old result; they stay only where it is
  // still returned as it was.
  if (oldResultAttrs && isDirect(result))
    function.setResAttrsAttr(oldResultAttrs);
  else
    function.removeResAttrsAttr();
  if (result.sret)
    setFunctionArgAttr(function, 0, LLVM::LLVMDialect::getStructRetAttrName(),
                       TypeAttr::get(resultType));
  for (auto [position, byValType] : byValPositions)
    setFunctionArgAttr(function, position, LLVM::LLVMDialect::getByValAttrName(),
                       TypeAttr::get(byValType));
}

/// Whether \p op, an index operation, folds with the constants its operands
/// hold now. Index folders compute a result and change nothing.
bool wouldFold(Operation *op) {
  SmallVector<Attribute> constants(op->getNumOperands());
  for (auto [operand, constant] : llvm::zip(op->getOperands(), constants))
    matchPattern(operand, m_Constant(&constant));
  SmallVector<OpFoldResult> results;
  return succeeded(op->fold(constants, results));
}

//===----------------------------------------------------------------------===//
// Folding before lowering
//===----------------------------------------------------------------------===//

// The conversion tries to fold every operation it is about to lower, and
// before each attempt it takes a snapshot of the operation (its attributes
// as a dictionary, its operands and properties) so that a fold in place can
// be undone; nearly every attempt fails, and the snapshots cost more than
// the rest of the attempt. Where every fold is known (see
// foldsOnlyThroughPatterns) the conversion folds nothing itself: the
// operations whose folders can succeed are folded by foldBeforeConversion
// first, and the conversion then runs without pattern rollback, applying
// each rewrite at once instead of recording it to be undone.
//
// Applied at once, a replacement is seen by every pattern and legality rule
// that looks at operands rather than the values the conversion hands it:
// an operation whose producer was lowered sees a cast of the lowered value,
// where the conversion with rollback showed the producer, still in place.
// Everything that looked so is computed before the conversion, on the IR
// as the conversion with rollback showed it: the folds, the index
// operations that would fold (left for lower-pop-to-llvm), and where a
// failing constant is reported.

/// The operations whose folders can succeed during the conversion.
bool isFoldCandidate(Operation *op) {
  return isa<StructCreateOp, StructExtractOp, StructReplaceOp, StructGEPOp,
             VariantCreateOp, VariantGetOp, VariantIsOp, RebindOp,
             SourceLocOp>(op);
}

/// Whether \p op is one of the index operations whose legality the
/// conversion decides by folding it (see the pass's index rule).
bool foldDecidesLegality(Operation *op, Operation *moduleOp) {
  if (op->hasTrait<OpTrait::ConstantLike>())
    return false;
  Operation *parent = op->getParentOp();
  while (parent && !isa<FuncOp, LLVM::LLVMFuncOp>(parent))
    parent = parent->getParentOp();
  return parent && parent->getParentOp() == moduleOp;
}

/// Folds what the conversion with rollback would fold, with the same
/// result. That conversion reaches operations in this walk's order and
/// replaces their uses only at its end, so each fold sees the IR as it was:
/// here every fold is computed first, its constants materialised in front of
/// the operation as the conversion's step would, and only then are the uses
/// replaced, each by the value its replacement ends at. Fills
/// \p foldingIndexOps with the index operations whose legality a fold
/// decides and that would fold, and \p constantLocs with where a constant
/// whose users change here would have been reported: the conversion with
/// rollback looked at the users it had before.
void foldBeforeConversion(ModuleOp module, bool decideIndex,
                          DenseSet<Operation *> &foldingIndexOps,
                          DenseMap<Operation *, Location> &constantLocs) {
  SmallVector<Operation *> candidates;
  Operation *moduleOp = module.getOperation();
  Dialect *index = module.getContext()->getLoadedDialect<index::IndexDialect>();
  module->walk<WalkOrder::PreOrder, ForwardDominanceIterator<>>(
      [&](Operation *op) {
        if (isFoldCandidate(op))
          candidates.push_back(op);
        else if (decideIndex && index && op->getDialect() == index &&
                 foldDecidesLegality(op, moduleOp) && wouldFold(op))
          foldingIndexOps.insert(op);
      });

  SmallVector<std::pair<Operation *, SmallVector<Value, 1>>> folded;
  for (Operation *op : candidates) {
    SmallVector<Value, 1> values;
    OpBuilder builder(op);
    if (succeeded(builder.tryFold(op, values)) && !values.empty())
      folded.emplace_back(op, std::move(values));
  }

  auto keepLoc = [&](Value value) {
    Operation *constant = value.getDefiningOp();
    if (isa_and_present<ParamConstantOp, ParamMaterializeOp>(constant))
      constantLocs.try_emplace(constant, getFailedConstantLoc(constant));
  };
  for (auto &[op, values] : folded) {
    for (Value operand : op->getOperands())
      keepLoc(operand);
    for (Value value : values)
      keepLoc(value);
  }

  // A fold's value dominates the operation folded, so it is an operand or a
  // new constant, never the result of an operation folded after it.
  V::replaceFoldedOperations(folded);
}

/// Whether the module can be converted with the conversion's folding off
/// and foldBeforeConversion in its place, giving the same result. It can when
/// every operation is of a dialect whose folds are known here:
/// - llvm, pop and builtin's casts are legal, and never folded;
/// - the zado folders that can succeed are folded by foldBeforeConversion, and
///   zado.param.constant, like ub.poison, is a constant, which the
///   conversion never folds;
/// - index operations that would fold are legal, so those it converts do
///   not fold (the legality rule folds with the same operands);
/// - hlcf's structured control flow (lowered later), debuginfo operations,
///   the module and ub.unreachable have no folder.
/// The one folder that changes its operation in place, that of a rebind of
/// a rebind to another type, is left to the conversion: a module holding
/// such a rebind is converted as before. No pattern makes zado operations,
/// so none appears during the conversion.
bool foldsOnlyThroughPatterns(ModuleOp module) {
  MLIRContext *context = module.getContext();
  Dialect *known[] = {
      context->getLoadedDialect<ZADODialect>(),
      context->getLoadedDialect<LLVM::LLVMDialect>(),
      context->getLoadedDialect("pop"),
      context->getLoadedDialect<index::IndexDialect>(),
      context->getLoadedDialect<DebugInfo::DebugInfoDialect>(),
      context->getLoadedDialect<BuiltinDialect>(),
      context->getLoadedDialect<ub::UBDialect>(),
      context->getLoadedDialect("hlcf")};
  return !module
              ->walk([&](Operation *op) {
                Dialect *dialect = op->getDialect();
                if (!dialect || !op->isRegistered() ||
                    !llvm::is_contained(known, dialect))
                  return WalkResult::interrupt();
                if (auto rebind = dyn_cast<RebindOp>(op))
                  if (rebind.getInput().getDefiningOp<RebindOp>() &&
                      rebind.getResult().getType() !=
                          rebind.getInput().getType())
                    return WalkResult::interrupt();
                return WalkResult::advance();
              })
              .wasInterrupted();
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct LowerZADOToLLVM
    : public V::ZADO::impl::LowerZADOToLLVMBase<LowerZADOToLLVM> {
  explicit LowerZADOToLLVM(PluginManager *manager) : plugins(manager) {}
  LowerZADOToLLVM(const LowerZADOToLLVMOptions &options, PluginManager *manager)
      : LowerZADOToLLVMBase(options), plugins(manager) {}

  LogicalResult initialize(MLIRContext *context) override {
    argAttrNames.noAlias = StringAttr::get(context, "llvm.noalias");
    argAttrNames.noUndef = StringAttr::get(context, "llvm.noundef");
    argAttrNames.nonNull = StringAttr::get(context, "llvm.nonnull");
    return success();
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = &getContext();

    ConversionTarget conversionTarget(*context);
    conversionTarget.addIllegalDialect<ZADODialect>();
    conversionTarget.addLegalDialect<LLVM::LLVMDialect>();
    conversionTarget.addLegalDialect("pop");
    declareDialectOperations(conversionTarget, context,
                             ZADODialect::getDialectNamespace(), false);
    declareDialectOperations(conversionTarget, context,
                             LLVM::LLVMDialect::getDialectNamespace(), true);
    declareDialectOperations(conversionTarget, context, "pop", true);
    conversionTarget.addLegalOp<UnrealizedConversionCastOp, CallIndirectOp,
                                CreateClosureOp, StructInstanceOp>();

    TargetInfoAttr target = findLoweringTarget(module);
    if (!target)
      return signalPassFailure();
    ZADOToLLVMTypeConverter converter(target);

    bool lowerIndex = lowersIndexArithmetic(target);
    bool oneShot = foldsOnlyThroughPatterns(module);
    DenseSet<Operation *> foldingIndexOps;
    DenseMap<Operation *, Location> constantLocs;
    if (oneShot)
      foldBeforeConversion(module, lowerIndex, foldingIndexOps, constantLocs);
    if (lowerIndex) {
      // Constants stay for lower-pop-to-llvm, whose patterns read the
      // constant operands they are given (an intrinsic's alignment); so
      // does what lies outside the module's own functions, and so does an
      // operation that would fold. The conversion folds an operation before
      // it lowers it: here its operands may still be zado constants, where
      // lower-pop-to-llvm sees only the casts of their lowered values, which
      // do not fold, so folding here would change the code emitted.
      // Without rollback the operands are casts of lowered values by the
      // time an operation is reached, so which would fold is decided before
      // the conversion (foldBeforeConversion).
      Operation *moduleOp = module.getOperation();
      conversionTarget.addDynamicallyLegalDialect<index::IndexDialect>(
          [moduleOp, oneShot, &foldingIndexOps](Operation *op) {
            if (op->hasTrait<OpTrait::ConstantLike>())
              return true;
            if (!foldDecidesLegality(op, moduleOp))
              return true;
            return oneShot ? foldingIndexOps.contains(op) : wouldFold(op);
          });
    } else {
      conversionTarget.addLegalDialect("index");
      declareDialectOperations(conversionTarget, context, "index", true);
    }

    NamedAttrList attrs(module->getAttrDictionary());
    attrs.set(LLVM::LLVMDialect::getTargetTripleAttrName(),
              StringAttr::get(context,
                              llvm::Triple::normalize(target.getTriple().str())));
    attrs.set(LLVM::LLVMDialect::getDataLayoutAttrName(),
              StringAttr::get(context, target.getDataLayout().layoutString));
    attrs.erase("zado.env");
    module->setAttrs(attrs.getDictionary(context));

    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    MemoryGlobalTable globals(symbols);
    bool constantFailed = false;

    RewritePatternSet patterns(context);
    populateLowerZADOToLLVMPatterns(patterns, converter, symbols,
                                    &argAttrNames, globals, constantFailed,
                                    oneShot ? &constantLocs : nullptr);
    ZADODebugInfoTypeConverter debugTypes(converter, symbols, target);
    DebugInfo::populateDebugInfoTypeConversionPatterns<CyclicAttrTypeReplacer>(
        patterns, debugTypes,
                                                       converter);
    if (lowerIndex)
      index::populateIndexToLLVMConversionPatterns(converter, patterns);
    conversionTarget.addDynamicallyLegalDialect<DebugInfo::DebugInfoDialect>(
        [&](Operation *op) { return converter.isLegal(op); });
    ConversionConfig config;
    if (oneShot) {
      // No pattern fails after it has changed the IR (a failure stops the
      // pass, whose IR is then not used), so nothing needs undoing.
      config.foldingMode = DialectConversionFoldingMode::Never;
      config.allowPatternRollback = false;
    }
    V::ConversionErrorFilter ownErrorsOnly(context);
    if (failed(applyPartialConversion(module, conversionTarget,
                                      std::move(patterns), config)))
      return signalPassFailure();

    if (target.getTriple().isAMDGPU())
      adjustAMDGPUKernels(module);

    std::unique_ptr<CABIInfo> info =
        createCABIInfo(target.getTriple(), context, target);
    for (auto function : module.getOps<LLVM::LLVMFuncOp>())
      if (function->hasAttr("zado.c_abi"))
        lowerCABIFunctionSignature(function, *info);
    info.reset();

    DebugInfo::convertDebugInfoTypesInOps<CyclicAttrTypeReplacer>(debugTypes,
                                                            module);
    if (const std::optional<std::string> &error = debugTypes.getFirstError()) {
      module.emitError("debug info type conversion failed: ") << *error;
      return signalPassFailure();
    }

    for (auto instance :
         llvm::make_early_inc_range(module.getOps<StructInstanceOp>()))
      instance.erase();

    if (constantFailed)
      signalPassFailure();
  }

  /// Whether the index arithmetic of the module's functions is converted
  /// here, in the same conversion as the zado operations around it, with
  /// the patterns lower-pop-to-llvm would use and the same converter. Left
  /// to that pass, every index value crossing between a zado and an index
  /// operation took a cast here and another there, which
  /// reconcile-unrealized-casts then folded away. It stays with that pass
  /// when a plug-in adds patterns of its own to it, which may match index
  /// operations.
  bool lowersIndexArithmetic(TargetInfoAttr target) const {
    return !plugins.findEntryPoint(target.getTriple().str(),
                                   populateLowerPOPToLLVMPatternsHook);
  }

  /// Made once by initialize; the generated clonePass copies them.
  ArgAttrNames argAttrNames;
  /// Copied by clones, which share the manager.
  PluginManagerHandle plugins;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerZADOToLLVMPass() {
  return std::make_unique<LowerZADOToLLVM>(nullptr);
}

std::unique_ptr<Pass>
V::ZADO::createLowerZADOToLLVMPass(StringRef globalCtorFnName,
                                   StringRef globalDtorFnName,
                                   PluginManager *manager) {
  LowerZADOToLLVMOptions options;
  options.globalCtorFnName = globalCtorFnName.str();
  options.globalDtorFnName = globalDtorFnName.str();
  return std::make_unique<LowerZADOToLLVM>(options, manager);
}
