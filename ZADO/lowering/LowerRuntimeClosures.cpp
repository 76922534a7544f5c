//===- LowerRuntimeClosures.cpp - Function values as LLVM values ----------===//
//
// A function value that captures nothing is the function's address. One
// that captures is a pair: the address of a wrapper function, made here,
// and a pointer to a stack slot holding the captured values; the wrapper
// loads them and calls the function with them before its own arguments.
// Calls of function values become indirect calls, through the wrapper with
// the slot as hidden first argument, or as C passes arguments for a
// C-convention function type.
//
// A closure may be called anywhere in the function that made it, also after
// the end of the block that made it, so its slot lives in the function's
// entry block from entry to every return.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/support/ir/SelectiveConversion.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Transforms/DialectConversion.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERRUNTIMECLOSURES
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// The builtin signature and flags of the function type a generator type
/// generates, or null.
FuncType getGeneratedFuncType(Type type) {
  auto generator = dyn_cast<FuncTypeGeneratorType>(type);
  return generator ? generator.getFuncType() : FuncType();
}

// The types both halves of a closure agree on. The creating code stores captures through
// captureStructType and the wrapper loads them through the same type, so both must work from one
// ClosureLayout or the field offsets could differ.
struct ClosureLayout {
  SmallVector<Type> captureTypes;
  Type pointerType;
  LLVM::LLVMStructType captureStructType;
  LLVM::LLVMStructType closureStructType;
};

// Converts the operand types in operand order, so field i of the capture struct holds operand i.
// The first type that does not convert fails the whole layout.
FailureOr<ClosureLayout> computeClosureLayout(CreateClosureOp op,
                                              const TypeConverter &converter) {
  ClosureLayout layout;
  MLIRContext *context = op.getContext();
  for (Type type : op.getOperandTypes()) {
    Type converted = converter.convertType(type);
    if (!converted)
      return failure();
    layout.captureTypes.push_back(converted);
  }
  layout.pointerType = LLVM::LLVMPointerType::get(context);
  layout.captureStructType =
      LLVM::LLVMStructType::getLiteral(context, layout.captureTypes);
  // The closure value is two pointers whatever it captures. With an i32 and a double captured, the
  // slot is {i32, double} but the value is still {ptr, ptr}, so closures with different captures
  // can share one function type and one call sequence.
  layout.closureStructType = LLVM::LLVMStructType::getLiteral(
      context, {layout.pointerType, layout.pointerType});
  return layout;
}

// Replaces a closure creation by a bare function address or by a wrapper and slot pair. Which form
// is chosen must match what CallIndirectOpConversion expects for the same function type, since a
// caller sees only the type.
struct CreateRuntimeClosureOpConversion
    : public OpConversionPattern<CreateClosureOp> {
  CreateRuntimeClosureOpConversion(const ZADOToLLVMTypeConverter &converter,
                                   SymbolTable &symbols)
      : OpConversionPattern(converter, &converter.getContext(), /*benefit=*/1),
        symbols(symbols) {}

  // The cast holds because the constructor accepts no other kind of converter. The same goes for
  // the accessor in the call pattern below.
  const ZADOToLLVMTypeConverter &converter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
  }

  LogicalResult
  matchAndRewrite(CreateClosureOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    FuncType funcType = getGeneratedFuncType(op.getType());
    auto callee = dyn_cast<SymbolConstantAttr>(op.getCallee());
    if (!funcType || !callee)
      return failure();
    // Both conditions are needed. A type flagged Capturing takes the pair form even with no
    // operands, because the call side looks only at the flag and will extract two fields from the
    // value.
    if (!funcType.hasFlag(FuncTypeFlags::Capturing) &&
        op->getNumOperands() == 0) {
      Type type = converter().convertType(op.getType());
      if (!type)
        return failure();
      rewriter.replaceOpWithNewOp<LLVM::AddressOfOp>(
          op, type, callee.getSymbol().getRootReference());
      return success();
    }

    FailureOr<ClosureLayout> layout = computeClosureLayout(op, converter());
    if (failed(layout))
      return op.emitError("failed to convert zado types to llvm closure types");
    LLVM::LLVMFuncOp wrapper = buildClosureWrapper(op, callee);
    if (!wrapper)
      return failure();
    // Inserting into the symbol table also places the wrapper in the module, and renames it if its
    // name is already taken. The address is therefore taken afterwards, from the wrapper operation
    // rather than from the name string, so that it refers to the final name.
    symbols.insert(wrapper);
    if (failed(buildClosureWrapperBody(wrapper, op, callee, *layout)))
      return failure();
    buildClosureValue(op, wrapper, *layout, adaptor.getOperands(), rewriter);
    return success();
  }

  /// The wrapper: the context pointer, then the parameters the closure
  /// leaves open. Made outside every block; null when a type does not
  /// convert.
  LLVM::LLVMFuncOp buildClosureWrapper(CreateClosureOp op,
                                       SymbolConstantAttr callee) const {
    MLIRContext *context = op.getContext();
    FunctionType type =
        getGeneratedFuncType(callee.getType()).getFunctionType();
    // Captures bind the leading parameters of the callee. For a callee taking (i32, double, i64)
    // and two captures, the first two inputs are dropped and the wrapper takes (ptr, i64). The
    // callee must have at least as many inputs as there are captures.
    unsigned captured = op->getNumOperands();
    // An LLVM function returns a single value, so the results are packed into one type, or void if
    // there are none. The indirect call computes its result type with the same helper, which keeps
    // both signatures equal.
    Type result = type.getNumResults()
                      ? converter().packFunctionResults(type.getResults())
                      : LLVM::LLVMVoidType::get(context);
    if (!result)
      return {};
    SmallVector<Type> params{LLVM::LLVMPointerType::get(context)};
    for (Type input : type.getInputs().drop_front(captured)) {
      Type converted = converter().convertType(input);
      if (!converted)
        return {};
      params.push_back(converted);
    }
    // The number goes into both the symbol name and the debug name, so the two can be matched. It
    // advances only once all types have converted.
    unsigned number = wrapperCount++;
    std::string name = "closure_wrapper_fn_" + std::to_string(number);
    OpBuilder builder(context);
    // The builder has no insertion point, so the function starts out detached and belongs to no
    // module until the caller inserts it. Internal linkage is enough because the wrapper is
    // reached through its address, taken in this same module.
    auto wrapper = LLVM::LLVMFuncOp::create(
        builder, op.getLoc(), name,
        LLVM::LLVMFunctionType::get(result, params), LLVM::Linkage::Internal);
    wrapper.setPassthroughAttr(addTargetPassthrough(
        context, converter().getTargetInfo(), wrapper.getPassthroughAttr()));

    // The wrapper gets a subprogram of its own, derived from that of the creating code, but only
    // if the closure's location carries one. Without it the wrapper keeps the plain location of
    // the operation.
    if (DebugInfo::DISubprogramAttr subprogram =
            DebugInfo::findSubprogramInLocation(op.getLoc())) {
      SmallVector<DebugInfo::DIType> argTypes;
      // Built from params, so the hidden context pointer appears as the first argument and the
      // debug signature has the same arity as the real one.
      for (Type param : params)
        argTypes.push_back(DebugInfo::wrapInUnresolvedType(param));
      auto subroutine = DebugInfo::DISubroutineType::get(
          context, argTypes, {DebugInfo::wrapInUnresolvedType(result)});
      auto sourceName = DebugInfo::SourceNameAttr::getNested(
          "closure_wrapper_fn." + std::to_string(number),
          subprogram.getSourceName());
      auto wrapperSubprogram = DebugInfo::DISubprogramAttr::getWithNames(
          subprogram, sourceName, StringAttr::get(context, name), subroutine);
      Location fileLoc = op.getLoc();
      if (FileLineColRange range = DebugInfo::findFileLineColLoc(op.getLoc()))
        fileLoc = range;
      wrapper->setLoc(FusedLoc::get(context, {fileLoc}, wrapperSubprogram));
    }
    Block *entry = new Block();
    for (Type param : params)
      entry->addArgument(param, op.getLoc());
    // The region takes ownership of the block here. Its arguments must match params in number and
    // type, as the body reads the context from argument 0 and forwards the rest.
    wrapper.getBody().push_back(entry);
    return wrapper;
  }

  // Fills the empty entry block with the loads, the direct call and the return. The callee is
  // looked up in the symbol table and must already be an LLVM function, so functions have to be
  // lowered before this pass runs; otherwise an error is reported on the closure operation.
  LogicalResult buildClosureWrapperBody(LLVM::LLVMFuncOp wrapper,
                                        CreateClosureOp op,
                                        SymbolConstantAttr calleeAttr,
                                        const ClosureLayout &layout) const {
    auto symbol = dyn_cast<FlatSymbolRefAttr>(calleeAttr.getSymbol());
    if (!symbol)
      return op.emitError("cannot lower call to nested symbol to LLVM");
    auto callee = dyn_cast_or_null<LLVM::LLVMFuncOp>(
        symbols.lookup(symbol.getAttr()));
    if (!callee)
      return op.emitError("Callee does not reference llvm function");

    // Uses the wrapper's location, not the closure's. LLVM requires debug locations inside a
    // function to belong to that function's subprogram, and the closure's location belongs to the
    // creating function.
    Location loc = wrapper.getLoc();
    Block &entry = wrapper.getBody().front();
    OpBuilder builder = OpBuilder::atBlockBegin(&entry);
    Value context = entry.getArgument(0);
    SmallVector<Value> args;
    for (auto [index, type] : llvm::enumerate(layout.captureTypes)) {
      // The leading 0 stays at the struct the pointer addresses, and the second index selects the
      // field. An index of 1 alone would step over a whole struct instead.
      Value address = LLVM::GEPOp::create(
          builder, loc, layout.pointerType, layout.captureStructType, context,
          ArrayRef<LLVM::GEPArg>{0, static_cast<int32_t>(index)});
      args.push_back(LLVM::LoadOp::create(builder, loc, type, address));
    }
    // Skips the context pointer, which the callee does not know of. With captures a and b and one
    // open parameter x, the final list is a, b, x, the order the callee declares.
    llvm::append_range(args, entry.getArguments().drop_front());
    auto call = LLVM::CallOp::create(builder, loc, callee, args);
    // The indirect call below gets the same flag under the same test, so a call keeps its
    // floating-point treatment on both sides of the wrapper.
    if (isFPMathResult(call))
      call.setFastmathFlags(LLVM::FastmathFlags::contract);
    LLVM::ReturnOp::create(builder, loc, call.getResults());
    return success();
  }

  // Builds the {wrapper, slot} pair and stores the captures. The operands must be the converted
  // ones from the adaptor, since their types have to equal the fields of the capture struct.
  void buildClosureValue(CreateClosureOp op, LLVM::LLVMFuncOp wrapper,
                         const ClosureLayout &layout, ValueRange operands,
                         ConversionPatternRewriter &rewriter) const {
    Location loc = op.getLoc();
    // The undefined start value is only a base for the two insertions; by the time the operation
    // is replaced, both fields have been set.
    Value closure =
        LLVM::UndefOp::create(rewriter, loc, layout.closureStructType);
    Value address = LLVM::AddressOfOp::create(rewriter, loc, wrapper);
    closure = LLVM::InsertValueOp::create(rewriter, loc, closure, address,
                                          ArrayRef<int64_t>{0});
    // Only the slot moves to the entry block. The helper restores the insertion point, so the
    // stores stay where the closure is made; the captured values need not be available any earlier
    // than that.
    Value slot = createCaptureSlot(op, layout, rewriter);
    for (auto [index, operand] : llvm::enumerate(operands)) {
      Value field = LLVM::GEPOp::create(
          rewriter, loc, layout.pointerType, layout.captureStructType, slot,
          ArrayRef<LLVM::GEPArg>{0, static_cast<int32_t>(index)});
      LLVM::StoreOp::create(rewriter, loc, operand, field);
    }
    closure = LLVM::InsertValueOp::create(rewriter, loc, closure, slot,
                                          ArrayRef<int64_t>{1});
    rewriter.replaceOp(op, closure);
  }

  /// The slot of the captures: in the entry block, live from the function's
  /// entry to each of its returns, so a closure stays callable wherever its
  /// value reaches in the function. Outside a function, it lives in the
  /// creating block up to its end. Without lifetime markers it is a bare
  /// alloca in the same place.
  Value createCaptureSlot(CreateClosureOp op, const ClosureLayout &layout,
                          ConversionPatternRewriter &rewriter) const {
    Location loc = op.getLoc();
    OpBuilder::InsertionGuard guard(rewriter);
    // Only an LLVM function counts as the enclosing function. Inside anything else this is null
    // and the slot is created right at the closure operation.
    auto function = op->getParentOfType<LLVM::LLVMFuncOp>();
    // An alloca in the entry block runs once per call of the function and dominates every use.
    // Left inside a loop, it would take new stack space on each iteration.
    if (function)
      rewriter.setInsertionPointToStart(&function.getBody().front());
    // The element count of the alloca: one capture struct.
    Value one = LLVM::ConstantOp::create(rewriter, loc, rewriter.getI8Type(),
                                         rewriter.getI8IntegerAttr(1));
    Value slot = LLVM::AllocaOp::create(rewriter, loc, layout.pointerType,
                                        layout.captureStructType, one);
    if (!converter().makesLifetimeMarkers())
      return slot;
    LLVM::LifetimeStartOp::create(rewriter, loc, slot);
    if (!function) {
      rewriter.setInsertionPoint(op->getBlock()->getTerminator());
      LLVM::LifetimeEndOp::create(rewriter, loc, slot);
      return slot;
    }
    // One start is paired with an end on each returning path: a function with two returns gets two
    // ends. Blocks that leave in another way, such as through unreachable, get none.
    function.walk([&](LLVM::ReturnOp ret) {
      // A musttail call must stay right before its return.
      Operation *before = ret->getPrevNode();
      // The null-tolerant cast covers a return that is the first operation of its block.
      auto call = dyn_cast_or_null<LLVM::CallOp>(before);
      bool mustTail =
          call && call.getTailCallKind() ==
                      LLVM::tailcallkind::TailCallKind::MustTail;
      // Placing the end before a musttail call leaves the call directly in front of the return, so
      // the walk for a further closure in the same function still recognizes it.
      rewriter.setInsertionPoint(mustTail ? before : ret.getOperation());
      LLVM::LifetimeEndOp::create(rewriter, loc, slot);
    });
    return slot;
  }

  // The module's top-level table, used both to find callees and to add wrappers. It is held by
  // reference and must outlive the pattern.
  SymbolTable &symbols;
  // Mutable because matchAndRewrite is const. It counts across all closures this pattern instance
  // rewrites.
  mutable unsigned wrapperCount = 0;
};

// Turns a call of a function value into an LLVM call, choosing one of three forms from the flags
// of the callee's type: C convention, closure pair or plain pointer.
struct CallIndirectOpConversion : public OpConversionPattern<CallIndirectOp> {
  CallIndirectOpConversion(const ZADOToLLVMTypeConverter &converter)
      : OpConversionPattern(converter, &converter.getContext(), /*benefit=*/1) {}

  const ZADOToLLVMTypeConverter &converter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
  }

  LogicalResult
  matchAndRewrite(CallIndirectOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Location loc = op.getLoc();
    MLIRContext *context = op.getContext();
    Type resultType = LLVM::LLVMVoidType::get(context);
    if (op.getNumResults()) {
      resultType = converter().packFunctionResults(op.getResultTypes());
      if (!resultType)
        return emitError(loc, "failed to convert call result type");
    }
    FuncType funcType = getGeneratedFuncType(op.getCallee().getType());
    // A callee type that yields no function type counts as having no flags and is called as a
    // plain pointer.
    FuncTypeFlags flags = funcType ? funcType.getFlags() : FuncTypeFlags::None;
    ValueRange args = adaptor.getArgs();

    // Tested before Capturing, so a type with both flags takes the C route and its callee value is
    // passed on whole, without extracting fields. The empty symbol goes with a callee given as a
    // value.
    if (bitEnumContainsAny(flags, FuncTypeFlags::CABI)) {
      replaceWithCABICall(rewriter, converter(), op, FlatSymbolRefAttr(),
                          adaptor.getCallee(), args,
                          op.getNumResults() ? resultType : Type(),
                          op.getTailKind(), /*markFPMath=*/true);
      return success();
    }

    SmallVector<Value> operands;
    SmallVector<Type> params;
    if (bitEnumContainsAny(flags, FuncTypeFlags::Capturing)) {
      Value closure = adaptor.getCallee();
      // An indirect LLVM call takes the function address as its first operand, and that address is
      // not part of the function type. For a closure taking one i64 x, operands become {wrapper,
      // slot, x} while params are {ptr, i64}.
      operands.push_back(LLVM::ExtractValueOp::create(rewriter, loc, closure,
                                                      ArrayRef<int64_t>{0}));
      operands.push_back(LLVM::ExtractValueOp::create(rewriter, loc, closure,
                                                      ArrayRef<int64_t>{1}));
      params.push_back(LLVM::LLVMPointerType::get(context));
      // These inputs are the parameters still open after capturing. Converted behind the leading
      // pointer, they must give the same list as buildClosureWrapper does, or the call would not
      // match the wrapper's signature.
      for (Type input : funcType.getFunctionType().getInputs()) {
        Type converted = converter().convertType(input);
        if (!converted) {
          std::string text;
          llvm::raw_string_ostream os(text);
          os << "could not convert argument type " << input;
          return emitError(loc, text);
        }
        params.push_back(converted);
      }
    } else {
      operands.push_back(adaptor.getCallee());
      // There is no hidden argument here, so the parameter types are simply those of the converted
      // arguments.
      llvm::append_range(params, args.getTypes());
    }
    llvm::append_range(operands, args);
    auto call = LLVM::CallOp::create(
        rewriter, loc, LLVM::LLVMFunctionType::get(resultType, params),
        operands);
    if (isFPMathResult(call))
      call.setFastmathFlags(LLVM::FastmathFlags::contract);
    setLLVMTailCallKind(call, op.getTailKind());
    // Undoes the packing of results: the call yields at most one value, while the original
    // operation may have had several results to replace.
    replaceOpWithUnpackedResults(rewriter, op, call);
    return success();
  }
};

struct LowerRuntimeClosures
    : public V::ZADO::impl::LowerRuntimeClosuresBase<LowerRuntimeClosures> {
  using LowerRuntimeClosuresBase::LowerRuntimeClosuresBase;

  // Rewrites closure creations and indirect calls in a single conversion, so both ends of a
  // function value change representation together.
  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = &getContext();
    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    // Without a lowering target no type converter can be built, so the pass fails before changing
    // anything.
    TargetInfoAttr target = findLoweringTarget(module);
    if (!target)
      return signalPassFailure();
    // The patterns keep references to this converter, so it has to live until the conversion has
    // finished.
    ZADOToLLVMTypeConverter converter(target, lifetimeMarkers);

    ConversionTarget conversionTarget(*context);
    conversionTarget.addLegalDialect<LLVM::LLVMDialect, ZADODialect>();
    conversionTarget.addLegalDialect("pop");
    declareDialectOperations(conversionTarget, context,
                             LLVM::LLVMDialect::getDialectNamespace(), true);
    declareDialectOperations(conversionTarget, context,
                             ZADODialect::getDialectNamespace(), true);
    declareDialectOperations(conversionTarget, context, "pop", true);
    // Casts between source and converted types may remain where a value crosses into code this
    // pass does not rewrite.
    conversionTarget.addLegalOp<UnrealizedConversionCastOp>();
    // Marking an operation takes precedence over marking its dialect, so these two are illegal
    // although the rest of their dialect was declared legal above.
    conversionTarget.addIllegalOp<CreateClosureOp, CallIndirectOp>();

    RewritePatternSet patterns(context);
    patterns.add<CreateRuntimeClosureOpConversion>(converter, symbols);
    patterns.add<CallIndirectOpConversion>(converter);
    V::ConversionErrorFilter ownErrorsOnly(context);
    if (failed(applyPartialConversionWhereNeeded(
            module, conversionTarget, FrozenRewritePatternSet(std::move(patterns)))))
      signalPassFailure();
  }
};

} // namespace

// The flag reaches the type converter through the pass options; when it is false, capture slots
// are made without lifetime start and end operations.
std::unique_ptr<Pass>
V::ZADO::createLowerRuntimeClosuresPass(bool lifetimeMarkers) {
  LowerRuntimeClosuresOptions options;
  options.lifetimeMarkers = lifetimeMarkers;
  return std::make_unique<LowerRuntimeClosures>(options);
}
