//===- ZADOOpLowering.cpp - zado operations to the llvm dialect -----------===//
//
// The patterns of lower-zado-to-llvm for what a function body holds after
// elaboration: calls (plain or through the C calling convention), struct
// construction and access, rebinds, returns, unreachable ends, leftover
// source locations and compile-time constants, and the index additions,
// subtractions and multiplications among them. Struct fields are addressed
// by their position in the converted struct, which may hold padding members.
// Lowered index values go straight to the users still to be converted,
// where they can, rather than through a cast each.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/lowering/CABI.h"
#include "ZADO/lowering/Constants.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

bool V::ZADO::isEmptyLLVMType(Type type) {
  if (auto array = dyn_cast<LLVM::LLVMArrayType>(type))
    return array.getNumElements() == 0 ||
           isEmptyLLVMType(array.getElementType());
  if (auto structType = dyn_cast<LLVM::LLVMStructType>(type))
    return llvm::all_of(structType.getBody(), isEmptyLLVMType);
  return false;
}

bool V::ZADO::convertsThroughAdaptor(Operation *user,
                                     const ConversionTarget &target) {
  // A pattern that looked at an operand itself (its type, its producer)
  // would see the lowered value instead of a cast of it: only users whose
  // patterns do not qualify. Every zado operation is illegal here; which
  // index operations are depends on the target.
  if (isa<CallOp, ReturnOp>(user))
    return true;
  // A store to a stack slot lowered here reads the stored value only so.
  if (isa<POP::StoreOp>(user))
    return !target.isLegal(user);
  return isa<index::IndexDialect>(user->getDialect()) && !target.isLegal(user);
}

bool V::ZADO::isForwardedInBlock(Value value, Block *block,
                                 const ConversionTarget &target) {
  return llvm::all_of(value.getUses(), [&](OpOperand &use) {
    Operation *user = use.getOwner();
    return user->getBlock() == block && convertsThroughAdaptor(user, target);
  });
}

void V::ZADO::forwardLoweredIndexResults(
    ConversionPatternRewriter &rewriter,
    const ZADOToLLVMTypeConverter &converter, const ConversionTarget *target,
    Operation *op, ValueRange newValues) {
  if (!target || rewriter.getConfig().allowPatternRollback)
    return;
  // Those users in another block, nested ones included, keep the cast.
  Type indexType;
  for (auto [result, value] : llvm::zip_equal(op->getResults(), newValues)) {
    if (!value || !isa<IndexType>(result.getType()))
      continue;
    if (!indexType)
      indexType = converter.getIndexType();
    if (value.getType() != indexType)
      continue;
    for (OpOperand &use : llvm::make_early_inc_range(result.getUses())) {
      Operation *user = use.getOwner();
      if (user->getBlock() == op->getBlock() &&
          convertsThroughAdaptor(user, *target))
        use.set(value);
    }
  }
}

/// The LLVM tail-call kind of \p kind.
static LLVM::tailcallkind::TailCallKind toLLVMTailCallKind(TailKind kind) {
  switch (kind) {
  case TailKind::none:
    return LLVM::tailcallkind::TailCallKind::None;
  case TailKind::musttail:
    return LLVM::tailcallkind::TailCallKind::MustTail;
  case TailKind::notail:
    return LLVM::tailcallkind::TailCallKind::NoTail;
  case TailKind::tail:
    return LLVM::tailcallkind::TailCallKind::Tail;
  }
  llvm_unreachable("unknown tail kind");
}

void V::ZADO::setLLVMTailCallKind(LLVM::CallOp call, TailKind kind) {
  // A call without a kind keeps the one it was made with.
  if (kind != TailKind::none)
    call.setTailCallKind(toLLVMTailCallKind(kind));
}

/// The lowered operands of a call that are passed: those of an empty type
/// are left out.
static SmallVector<Value> getPassedOperands(ValueRange operands) {
  SmallVector<Value> passed;
  for (Value operand : operands)
    if (!isEmptyLLVMType(operand.getType()))
      passed.push_back(operand);
  return passed;
}

LLVM::CallOp V::ZADO::createPlainCall(OpBuilder &builder,
                                      const ZADOToLLVMTypeConverter &converter,
                                      CallOp op, FlatSymbolRefAttr symbol,
                                      TypeRange resultTypes,
                                      ValueRange operands) {
  const LLVMOperationMaker &maker = converter.getOperationMaker();
  LLVM::CallOp call = maker.createCall(builder, op.getLoc(), resultTypes,
                                       symbol, getPassedOperands(operands),
                                       toLLVMTailCallKind(op.getTailKind()));
  if (isFPMathResult(call))
    call.setFastmathFlagsAttr(maker.getContractFastmath());
  return call;
}

void V::ZADO::replaceWithCABICall(RewriterBase &rewriter,
                                  const ZADOToLLVMTypeConverter &converter,
                                  Operation *op, FlatSymbolRefAttr callee,
                                  Value calleePointer, ValueRange args,
                                  Type resultType, TailKind tailKind,
                                  bool markFPMath) {
  Location loc = op->getLoc();
  CABILoweringContext lowering{converter, op};
  TypeRange argTypes = args.getTypes();
  CABICallLowering plan =
      computeCABICall(lowering, argTypes, args, resultType, loc, rewriter,
                      args.size(), /*isVariadic=*/false);
  LLVM::CallOp call;
  if (callee) {
    call = LLVM::CallOp::create(rewriter, loc, plan.functionType, callee,
                                plan.loweredArgs);
  } else {
    SmallVector<Value> operands{calleePointer};
    llvm::append_range(operands, plan.loweredArgs);
    call = LLVM::CallOp::create(rewriter, loc, plan.functionType, operands);
  }
  if (markFPMath && isFPMathResult(call))
    call.setFastmathFlags(LLVM::FastmathFlags::contract);
  addSRetAttribute(call, resultType, plan.resultViaSRet, rewriter);
  addByValAttributes(call, plan.argInfos, argTypes, plan.resultViaSRet ? 1 : 0,
                     rewriter);
  // A call that returns through a slot of the caller's frame cannot be a
  // tail call.
  if (!plan.resultViaSRet)
    setLLVMTailCallKind(call, tailKind);
  if (!op->getNumResults()) {
    rewriter.eraseOp(op);
    return;
  }
  Value result = unpackCABIResult(
      lowering, plan.resultInfo,
      plan.resultViaSRet ? Value() : call.getResult(), plan.sretSlot,
      resultType, loc, rewriter);
  if (op->getNumResults() == 1) {
    rewriter.replaceOp(op, result);
    return;
  }
  SmallVector<Value> results;
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    results.push_back(LLVM::ExtractValueOp::create(rewriter, loc, result,
                                                   ArrayRef<int64_t>{i}));
  rewriter.replaceOp(op, results);
}

namespace {

template <typename OpTy>
struct ZADOPattern : public ConvertOpToLLVMPattern<OpTy> {
  ZADOPattern(const ZADOToLLVMTypeConverter &converter)
      : ConvertOpToLLVMPattern<OpTy>(converter, /*benefit=*/1) {}

  const ZADOToLLVMTypeConverter &converter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(
        this->getTypeConverter());
  }
};

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

struct ConvertZADOCall : public ZADOPattern<CallOp> {
  ConvertZADOCall(const ZADOToLLVMTypeConverter &converter,
                  ZADOSymbolAccess symbols,
                  const ConversionTarget *forwardTarget)
      : ZADOPattern(converter), symbols(symbols),
        forwardTarget(forwardTarget) {}

  /// Whether \p symbol names a function of the C calling convention, before
  /// or after its own conversion. Lookups in the module being converted go
  /// through its symbol table, so a module of many calls costs no scans.
  bool isCABICallee(CallOp op, FlatSymbolRefAttr symbol) const {
    if (symbols.cabiCallees)
      return symbols.cabiCallees->contains(symbol.getAttr());
    auto module = op->getParentOfType<ModuleOp>();
    if (!module)
      return false;
    Operation *callee =
        module == symbols.symbols->getOp()
            ? symbols.symbols->lookup(symbol.getAttr())
            : SymbolTable::lookupSymbolIn(module, symbol.getAttr());
    if (auto function = dyn_cast_or_null<FuncOp>(callee))
      return function.getFuncTypeGenerator().getFuncType().hasFlag(
          FuncTypeFlags::CABI);
    if (auto function = dyn_cast_or_null<LLVM::LLVMFuncOp>(callee))
      return function->hasAttr("zado.c_abi");
    return false;
  }

  LogicalResult
  matchAndRewrite(CallOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Location loc = op.getLoc();
    Type resultType;
    if (op.getNumResults()) {
      resultType = converter().packFunctionResults(op.getResultTypes());
      if (!resultType)
        return emitError(loc, "failed to convert call result type");
    }
    SymbolRefAttr symbolRef =
        op.getCallee() ? op.getCallee().getSymbol() : SymbolRefAttr();
    auto symbol = dyn_cast_or_null<FlatSymbolRefAttr>(symbolRef);
    if (!symbol)
      return emitError(loc, "cannot lower call to nested symbol to LLVM");

    TypeRange resultTypes = resultType ? TypeRange(resultType) : TypeRange();

    if (!isCABICallee(op, symbol)) {
      LLVM::CallOp call = createPlainCall(rewriter, converter(), op, symbol,
                                          resultTypes, adaptor.getOperands());
      if (op->getNumResults() == call->getNumResults())
        forwardLoweredIndexResults(rewriter, converter(), forwardTarget, op,
                                   call->getResults());
      replaceOpWithUnpackedResults(rewriter, op, call);
      return success();
    }

    replaceWithCABICall(rewriter, converter(), op, symbol, Value(),
                        getPassedOperands(adaptor.getOperands()), resultType,
                        op.getTailKind(), /*markFPMath=*/false);
    return success();
  }

  ZADOSymbolAccess symbols;
  const ConversionTarget *forwardTarget;
};

//===----------------------------------------------------------------------===//
// Source locations
//===----------------------------------------------------------------------===//

/// A source location still in the body was meant to be resolved by inlining
/// its call levels away; reaching the lowering means it was not.
struct ConvertZADOSourceLoc : public ZADOPattern<SourceLocOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(SourceLocOp op, OpAdaptor,
                  ConversionPatternRewriter &) const override {
    if (auto count = dyn_cast_or_null<IntegerAttr>(op.getInlineCount()))
      return op.emitError("call location was not inlined the specified "
                          "number of times: requires ")
             << (count.getValue().getSExtValue() + 1) << " more time(s)";
    return op.emitError(
        "failed to materialize inline count value for call location");
  }
};

//===----------------------------------------------------------------------===//
// Structs
//===----------------------------------------------------------------------===//

/// The constant field index of a struct access, or an error on \p op.
FailureOr<unsigned> getConstantFieldIndex(Operation *op, Attribute index) {
  auto value = dyn_cast_or_null<IntegerAttr>(index);
  if (!value)
    return op->emitOpError("expected constant index for LLVM lowering");
  return static_cast<unsigned>(value.getValue().getZExtValue());
}

struct ConvertZADOStructCreate : public ZADOPattern<StructCreateOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(StructCreateOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto type = cast<StructType>(op.getType());
    Type converted = converter().convertType(type);
    if (!converted)
      return rewriter.notifyMatchFailure(op, "failed to convert struct type");
    Value value = LLVM::UndefOp::create(rewriter, op.getLoc(), converted);
    for (auto [field, element] : llvm::enumerate(adaptor.getElements()))
      value = LLVM::InsertValueOp::create(
          rewriter, op.getLoc(), value, element,
          ArrayRef<int64_t>{converter().getLLVMFieldIndex(type, field)});
    rewriter.replaceOp(op, value);
    return success();
  }
};

struct ConvertZADOStructGEP : public ZADOPattern<StructGEPOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(StructGEPOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto pointerType = cast<PointerType>(op.getPointer().getType());
    auto type = dyn_cast<StructType>(pointerType.getElementType());
    Type converted = type ? converter().convertType(type) : Type();
    if (!converted)
      return op.emitError("failed to convert result type");
    FailureOr<unsigned> field = getConstantFieldIndex(op, op.getIndex());
    if (failed(field))
      return failure();
    // A body whose operations were not verified since they were inlined
    // (debug information updates deferred) may still index past the
    // struct's fields: report it as the verifier does, rather than read a
    // field that is not there.
    std::optional<unsigned> llvmField =
        converter().findLLVMFieldIndex(type, *field);
    if (!llvmField) {
      (void)op.verify();
      return failure();
    }
    auto resultType = LLVM::LLVMPointerType::get(
        getContext(), pointerType.getConstantAddressSpace().value_or(0));
    int32_t position = static_cast<int32_t>(*llvmField);
    rewriter.replaceOpWithNewOp<LLVM::GEPOp>(
        op, resultType, converted, adaptor.getPointer(),
        ArrayRef<LLVM::GEPArg>{0, position}, LLVM::GEPNoWrapFlags::none);
    return success();
  }
};

struct ConvertZADOStructGet : public ZADOPattern<StructExtractOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(StructExtractOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    FailureOr<unsigned> field = getConstantFieldIndex(op, op.getIndex());
    if (failed(field))
      return failure();
    auto type = cast<StructType>(op.getContainer().getType());
    std::optional<unsigned> llvmField =
        converter().findLLVMFieldIndex(type, *field);
    if (!llvmField) {
      (void)op.verify();
      return failure();
    }
    rewriter.replaceOpWithNewOp<LLVM::ExtractValueOp>(
        op, adaptor.getContainer(), ArrayRef<int64_t>{int64_t(*llvmField)});
    return success();
  }
};

struct ConvertZADOStructReplace : public ZADOPattern<StructReplaceOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(StructReplaceOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto type = cast<StructType>(op.getContainer().getType());
    auto field = static_cast<unsigned>(op.getIndex().getZExtValue());
    std::optional<unsigned> llvmField = converter().findLLVMFieldIndex(type, field);
    if (!llvmField) {
      (void)op.verify();
      return failure();
    }
    rewriter.replaceOpWithNewOp<LLVM::InsertValueOp>(
        op, adaptor.getContainer(), adaptor.getValue(),
        ArrayRef<int64_t>{int64_t(*llvmField)});
    return success();
  }
};

//===----------------------------------------------------------------------===//
// Rebinds, returns and unreachable ends
//===----------------------------------------------------------------------===//

struct ConvertZADORebind : public ZADOPattern<RebindOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(RebindOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type from = converter().convertType(op.getInput().getType());
    Type to = converter().convertType(op.getType());
    if (!from || from != to) {
      // Printed as the types are written, without the quotes diagnostics
      // put around types.
      std::string text;
      llvm::raw_string_ostream os(text);
      os << "invalid rebind between two unequal types: "
         << op.getInput().getType() << " to " << op.getType();
      return emitError(op.getLoc(), text);
    }
    rewriter.replaceOp(op, adaptor.getInput());
    return success();
  }
};

struct ConvertZADOReturn : public ZADOPattern<ReturnOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(ReturnOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    ValueRange operands = adaptor.getOperands();
    const LLVMOperationMaker &maker = converter().getOperationMaker();
    if (operands.size() < 2) {
      rewriter.replaceOp(op,
                         maker.createReturn(rewriter, op.getLoc(), operands));
      return success();
    }
    Type packed = converter().packFunctionResults(op.getOperandTypes());
    if (!packed)
      return emitError(op.getLoc(), "failed to convert return types");
    Value value = LLVM::UndefOp::create(rewriter, op.getLoc(), packed);
    for (auto [index, operand] : llvm::enumerate(operands))
      value = LLVM::InsertValueOp::create(rewriter, op.getLoc(), value, operand,
                                          ArrayRef<int64_t>{int64_t(index)});
    rewriter.replaceOp(op, maker.createReturn(rewriter, op.getLoc(), value));
    return success();
  }
};

struct ConvertZADOUnreachable : public ZADOPattern<UnreachableOp> {
  using ZADOPattern::ZADOPattern;

  LogicalResult
  matchAndRewrite(UnreachableOp op, OpAdaptor,
                  ConversionPatternRewriter &rewriter) const override {
    MLIRContext *context = getContext();
    // llvm.trap returns nothing: the intrinsic call gets no result.
    LLVM::CallIntrinsicOp::create(
        rewriter, op.getLoc(), TypeRange(),
        StringAttr::get(context, "llvm.trap"), ValueRange(),
        LLVM::FastmathFlagsAttr::get(context, LLVM::FastmathFlags::contract));
    rewriter.replaceOpWithNewOp<LLVM::UnreachableOp>(op);
    return success();
  }
};

//===----------------------------------------------------------------------===//
// Compile-time constants
//===----------------------------------------------------------------------===//

} // namespace

Location V::ZADO::getFailedConstantLoc(Operation *op) {
  if (!isa<UnknownLoc>(op->getLoc()))
    return op->getLoc();
  for (Operation *user : op->getResult(0).getUsers())
    if (!isa<UnknownLoc>(user->getLoc()))
      return user->getLoc();
  return op->getLoc();
}

namespace {

/// zado.param.constant and zado.param.materialize: the lowering of their
/// value. A value that does not lower is reported and replaced by undef, so
/// that one run reports every failing constant; the pass fails at the end.
template <typename OpTy>
struct ConvertZADOParamValue : public ZADOPattern<OpTy> {
  ConvertZADOParamValue(const ZADOToLLVMTypeConverter &converter,
                        MemoryGlobalTable &globals, bool &constantFailed,
                        const DenseMap<Operation *, Location> *constantLocs,
                        const ConversionTarget *forwardTarget)
      : ZADOPattern<OpTy>(converter), globals(globals),
        constantFailed(constantFailed), constantLocs(constantLocs),
        forwardTarget(forwardTarget) {}

  Location failedLoc(Operation *op) const {
    if (constantLocs)
      if (auto it = constantLocs->find(op); it != constantLocs->end())
        return it->second;
    return getFailedConstantLoc(op);
  }

  LogicalResult
  matchAndRewrite(OpTy op, typename OpTy::Adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    MemoryState state(globals);
    ErrorOr<Value> lowered =
        lowerConstantAttr(rewriter, this->converter(), &globals, &state,
                          op.getValue(), op.getLoc());
    if (!lowered.isError()) {
      forwardLoweredIndexResults(rewriter, this->converter(), forwardTarget, op,
                                 *lowered);
      rewriter.replaceOp(op, *lowered);
      return success();
    }
    emitError(failedLoc(op), lowered.getMessage());
    constantFailed = true;
    Type type = this->converter().convertType(op.getType());
    if (!type)
      return failure();
    rewriter.replaceOpWithNewOp<LLVM::UndefOp>(op, type);
    return success();
  }

  MemoryGlobalTable &globals;
  bool &constantFailed;
  const DenseMap<Operation *, Location> *constantLocs;
  const ConversionTarget *forwardTarget;
};

//===----------------------------------------------------------------------===//
// Index arithmetic
//===----------------------------------------------------------------------===//

/// index.add, index.sub and index.mul as MLIR's index patterns lower them,
/// with the results handed on (forwardLoweredIndexResults). One that
/// carries attributes of its own is left to MLIR's pattern.
template <typename SourceOp, typename TargetOp>
struct ConvertIndexArith : public ConvertOpToLLVMPattern<SourceOp> {
  // Tried before MLIR's pattern of the same operation.
  ConvertIndexArith(const ZADOToLLVMTypeConverter &converter,
                    const ConversionTarget *forwardTarget)
      : ConvertOpToLLVMPattern<SourceOp>(converter, /*benefit=*/2),
        converter(converter), forwardTarget(forwardTarget) {}

  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // Asked of the attributes in place: these operations keep none as
    // properties, so their dictionary would be built anew for each.
    if (!op->getDiscardableAttrs().empty())
      return failure();
    // The result is an index, which converts to the converter's index type.
    Value lowered = converter.getOperationMaker().createIntegerArith<TargetOp>(
        rewriter, op.getLoc(), converter.getIndexType(), adaptor.getLhs(),
        adaptor.getRhs());
    forwardLoweredIndexResults(rewriter, converter, forwardTarget, op,
                               lowered);
    rewriter.replaceOp(op, lowered);
    return success();
  }

  const ZADOToLLVMTypeConverter &converter;
  const ConversionTarget *forwardTarget;
};

} // namespace

void V::ZADO::populateIndexArithForwardingPatterns(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const ConversionTarget *forwardTarget) {
  patterns.add<ConvertIndexArith<index::AddOp, LLVM::AddOp>,
               ConvertIndexArith<index::SubOp, LLVM::SubOp>,
               ConvertIndexArith<index::MulOp, LLVM::MulOp>>(converter,
                                                             forwardTarget);
}

void V::ZADO::populateLowerZADOToLLVMPatterns(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    ZADOSymbolAccess symbols, const ArgAttrNames *argAttrNames,
    MemoryGlobalTable &globals, bool &constantFailed,
    const DenseMap<Operation *, Location> *constantLocs,
    const ConversionTarget *forwardTarget) {
  patterns.add<ConvertZADOCall>(converter, symbols, forwardTarget);
  patterns.add<ConvertZADOSourceLoc, ConvertZADOStructCreate,
               ConvertZADOStructGEP, ConvertZADOStructGet,
               ConvertZADOStructReplace, ConvertZADORebind, ConvertZADOReturn,
               ConvertZADOUnreachable>(converter);
  populateZADOFuncConversionPattern(patterns, converter, symbols.symbols,
                                    argAttrNames, forwardTarget);
  patterns.add<ConvertZADOParamValue<ParamConstantOp>,
               ConvertZADOParamValue<ParamMaterializeOp>>(
      converter, globals, constantFailed, constantLocs, forwardTarget);
}
