//===- FuncLowering.cpp - zado.func to llvm.func --------------------------===//
//
// A function keeps its name and place in the module and gets its linkage,
// the target's CPU entries, the kernel marking each GPU target expects of an
// exported function, and the LLVM attributes its source asked for. Parameters
// of empty aggregate type carry nothing and are dropped from the signature;
// the body reads an undef in their place.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

bool V::ZADO::isAir64Triple(llvm::StringRef triple) {
  return triple.starts_with("air64");
}

bool V::ZADO::isGPUTarget(const llvm::Triple &triple) {
  return triple.isNVPTX() || triple.isAMDGPU() || isAir64Triple(triple.str());
}

/// Appends the LLVM function attribute \p flag to \p function's
/// `passthrough`, unless it is there already.
static void addPassthroughFlag(LLVM::LLVMFuncOp function, StringRef flag) {
  SmallVector<Attribute> entries;
  if (ArrayAttr passthrough = function.getPassthroughAttr())
    llvm::append_range(entries, passthrough.getValue());
  auto attr = StringAttr::get(function.getContext(), flag);
  if (llvm::is_contained(entries, attr))
    return;
  entries.push_back(attr);
  function.setPassthroughAttr(ArrayAttr::get(function.getContext(), entries));
}

namespace {

struct ConvertZADOFunc : public ConvertOpToLLVMPattern<FuncOp> {
  ConvertZADOFunc(const ZADOToLLVMTypeConverter &converter,
                  SymbolTable *symbols, const ArgAttrNames *argAttrNames,
                  const ConversionTarget *forwardTarget)
      : ConvertOpToLLVMPattern(converter, /*benefit=*/1), symbols(symbols),
        argAttrNames(argAttrNames), forwardTarget(forwardTarget),
        targetPassthrough(addTargetPassthrough(
            &converter.getContext(), converter.getTargetInfo(), ArrayAttr())) {}

  const ZADOToLLVMTypeConverter &converter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
  }

  /// Marks an exported function as a kernel the way its GPU target expects.
  LogicalResult markKernel(FuncOp op, LLVM::LLVMFuncOp function,
                           TargetInfoAttr target) const {
    const llvm::Triple &triple = target.getTriple();
    function.setDsoLocal(true);
    // A kernel's launcher reads no result: LLVM refuses such an AMD GPU
    // kernel, and NVPTX would emit an entry that returns one, which is not
    // valid PTX.
    if (isGPUTarget(triple) &&
        !isa<LLVM::LLVMVoidType>(function.getFunctionType().getReturnType()))
      return op.emitError("a GPU kernel cannot return a value; write its "
                          "result through a pointer argument instead");
    if (triple.isNVPTX()) {
      // The translation reads the marking through the nvvm dialect and
      // drops it, silently, when that dialect is not loaded.
      if (!getContext()->getLoadedDialect<NVVM::NVVMDialect>())
        return op.emitError("internal error: an NVPTX kernel is lowered "
                            "without the nvvm dialect loaded");
      function->setAttr(NVVM::NVVMDialect::getKernelFuncAttrName(),
                        UnitAttr::get(getContext()));
    } else if (triple.isAMDGPU()) {
      function.setCConv(LLVM::cconv::CConv::AMDGPU_KERNEL);
    } else if (isAppleGPUTriple(triple.str())) {
      SmallVector<Attribute> entries(function.getPassthroughAttr().getValue());
      Builder b(getContext());
      entries.push_back(b.getStrArrayAttr({"metal.kernel", "true"}));
      function.setPassthroughAttr(b.getArrayAttr(entries));
    } else if (isGPUTarget(triple)) {
      // Reported rather than stopping the compiler: no calling convention
      // is known for this target's kernels.
      return op.emitError("Unknown GPU target. Which Calling Convention to use ?");
    }
    return success();
  }

  LogicalResult
  matchAndRewrite(FuncOp op, OpAdaptor,
                  ConversionPatternRewriter &rewriter) const override {
    MLIRContext *context = getContext();
    TargetInfoAttr target = converter().getTargetInfo();
    FuncType funcType = op.getFuncTypeGenerator().getFuncType();
    Location loc = op.getLoc();

    TypeConverter::SignatureConversion signature(
        funcType.getFunctionType().getNumInputs());
    auto llvmType = dyn_cast_or_null<LLVM::LLVMFunctionType>(
        converter().convertFunctionSignature(
            funcType.getFunctionType(), /*isVariadic=*/false,
            converter().getOptions().useBarePtrCallConv, signature));
    if (!llvmType)
      return emitError(loc, "failed to convert func signature");

    bool exported = op.getExportKind() == ExportKind::exported;
    auto linkage = !op.getExternal() && !exported ? LLVM::Linkage::Internal
                                                   : LLVM::Linkage::External;
    auto function = converter().getOperationMaker().createFunction(
        rewriter, loc, op.getSymNameAttr(), llvmType, linkage);
    ArrayAttr passthrough = function.getPassthroughAttr();
    function.setPassthroughAttr(
        passthrough ? addTargetPassthrough(context, target, passthrough)
                    : targetPassthrough);
    if (exported && failed(markKernel(op, function, target)))
      return failure();
    if (failed(applyLLVMMetadata(function, funcType, op.getLLVMMetadata(),
                                 op.getLLVMArgMetadata(), *argAttrNames,
                                 converter(), target, &argAttrsMemo)))
      return failure();
    if (std::optional<Type> coroutine = op.getCoroutineType()) {
      Type converted = converter().convertType(*coroutine);
      if (!converted)
        return op.emitError("failed to convert coroutine type ") << *coroutine;
      function->setAttr("coroutineType", TypeAttr::get(converted));
    }
    if (op.getConvergent())
      function.setConvergent(true);
    if (InlineLevel level = op.getInlineLevel(); level != InlineLevel::none) {
      SmallVector<Attribute> entries;
      if (ArrayAttr passthrough = function.getPassthroughAttr())
        llvm::append_range(entries, passthrough.getValue());
      entries.push_back(StringAttr::get(
          context, level == InlineLevel::no_inline ? "noinline" : "alwaysinline"));
      function.setPassthroughAttr(ArrayAttr::get(context, entries));
    }
    if (funcType.hasFlag(FuncTypeFlags::CABI))
      function->setAttr("zado.c_abi", UnitAttr::get(context));
    // A function whose result is `Never` does not return: LLVM's `noreturn`
    // lets every caller drop what would follow the call, and marks the
    // paths that reach it cold.
    if (funcType.getResults().size() == 1 &&
        isa<NeverType>(funcType.getResults().front()))
      addPassthroughFlag(function, "noreturn");

    if (!op.getExternal()) {
      rewriter.inlineRegionBefore(op.getBodyRegion(), function.getBody(),
                                  function.end());
      if (forwardTarget && !rewriter.getConfig().allowPatternRollback)
        lowerForwardedIndexArguments(function.getBody().front(), converter(),
                                     *forwardTarget);
      if (failed(rewriter.convertRegionTypes(&function.getBody(),
                                             converter())))
        return op.emitError("failed to convert func signature");
    }
    dropEmptyParameters(function, rewriter);

    if (symbols) {
      symbols->remove(op);
      symbols->insert(function);
    }
    rewriter.eraseOp(op);
    return success();
  }

  /// Parameters of empty aggregate type leave the signature; the body reads
  /// an undef where it read them.
  void dropEmptyParameters(LLVM::LLVMFuncOp function,
                           ConversionPatternRewriter &rewriter) const {
    LLVM::LLVMFunctionType type = function.getFunctionType();
    SmallVector<unsigned> kept;
    for (auto [index, param] : llvm::enumerate(type.getParams()))
      if (!isEmptyLLVMType(param))
        kept.push_back(index);
    if (kept.size() == type.getNumParams())
      return;
    if (!function.isExternal()) {
      Block &entry = function.getBody().front();
      OpBuilder::InsertionGuard guard(rewriter);
      rewriter.setInsertionPointToStart(&entry);
      TypeConverter::SignatureConversion conversion(type.getNumParams());
      for (auto [index, param] : llvm::enumerate(type.getParams())) {
        if (!isEmptyLLVMType(param)) {
          conversion.addInputs(index, param);
          continue;
        }
        Value undef = LLVM::UndefOp::create(rewriter, function.getLoc(), param);
        conversion.remapInput(index, undef);
      }
      rewriter.applySignatureConversion(&entry, conversion, &converter());
    }
    SmallVector<Type> params;
    SmallVector<Attribute> argAttrs;
    ArrayAttr oldArgAttrs = function.getArgAttrsAttr();
    for (unsigned index : kept) {
      params.push_back(type.getParams()[index]);
      if (oldArgAttrs)
        argAttrs.push_back(oldArgAttrs[index]);
    }
    rewriter.modifyOpInPlace(function, [&] {
      if (oldArgAttrs)
        function.setArgAttrsAttr(rewriter.getArrayAttr(argAttrs));
      function.setFunctionType(LLVM::LLVMFunctionType::get(
          type.getReturnType(), params, /*isVarArg=*/false));
    });
  }

  /// Null where the caller keeps the table.
  SymbolTable *symbols;
  const ArgAttrNames *argAttrNames;
  /// The conversion's target, where arguments are lowered in place.
  const ConversionTarget *forwardTarget;
  /// The target's entries of a function with no passthrough of its own,
  /// which every new function is: the same for all, so made once.
  ArrayAttr targetPassthrough;
  /// The argument and result attributes of the functions lowered so far.
  /// A pattern set serves one conversion at a time.
  mutable LLVMArgAttrsMemo argAttrsMemo;
};

} // namespace

void V::ZADO::lowerForwardedIndexArguments(
    Block &entry, const ZADOToLLVMTypeConverter &converter,
    const ConversionTarget &target) {
  Type indexType;
  for (BlockArgument argument : entry.getArguments()) {
    if (!isa<IndexType>(argument.getType()))
      continue;
    if (!indexType)
      indexType = converter.getIndexType();
    if (converter.convertType(argument.getType()) != indexType)
      continue;
    if (isForwardedInBlock(argument, &entry, target))
      argument.setType(indexType);
  }
}

void V::ZADO::populateZADOFuncConversionPattern(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    SymbolTable *symbols, const ArgAttrNames *argAttrNames,
    const ConversionTarget *forwardTarget) {
  patterns.add<ConvertZADOFunc>(converter, symbols, argAttrNames,
                                forwardTarget);
}
