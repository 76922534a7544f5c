//===- POPAIRLowering.cpp - Apple GPU operations as AIR function calls ----===//
//
// Apple GPUs get minimum, maximum, conversions, atomics and their own
// intrinsics not as LLVM instructions but as calls of external functions of
// the GPU toolchain, whose names spell the operation and the types it works
// on ("air.fmin.v4f32", "air.atomic.global.add.s.i32"). These patterns run in
// the module-level lowering because they declare those functions, once per
// name, through the module's symbol table.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/GlobalPOPPatterns.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

//===----------------------------------------------------------------------===//
// AIR function names
//===----------------------------------------------------------------------===//

/// The type part of an AIR name: `i32`, `f16`, `bf16`, `v4f32`, ...; none for
/// pointers and aggregates.
std::optional<std::string> getAIRTypeSuffix(Type type) {
  if (auto integer = llvm::dyn_cast<IntegerType>(type))
    return "i" + std::to_string(integer.getWidth());
  if (llvm::isa<BFloat16Type>(type))
    return std::string("bf16");
  if (llvm::isa<Float8E5M2Type>(type))
    return std::string("f8e5m2");
  if (llvm::isa<Float8E4M3FNType>(type))
    return std::string("f8e4m3fn");
  if (llvm::isa<Float8E4M3Type>(type))
    return std::string("f8e4m3");
  if (auto floatType = llvm::dyn_cast<FloatType>(type))
    return "f" + std::to_string(floatType.getWidth());
  if (auto vector = llvm::dyn_cast<VectorType>(type)) {
    if (vector.getRank() != 1 || vector.isScalable())
      return std::nullopt;
    std::optional<std::string> element =
        getAIRTypeSuffix(vector.getElementType());
    if (!element)
      return std::nullopt;
    return "v" + std::to_string(vector.getDimSize(0)) + *element;
  }
  return std::nullopt;
}

/// AIR distinguishes signed integers (and `index`), unsigned integers (and
/// `uindex`, `bool`) and everything else, which it treats as float.
char getAIRSignLetter(Type simd) {
  switch (classifyDType(simd)) {
  case DTypeClass::Signed:
    return 's';
  case DTypeClass::Unsigned:
    return 'u';
  default:
    return 'f';
  }
}

std::string getAIRSignPrefix(Type simd) {
  return std::string(1, getAIRSignLetter(simd)) + ".";
}

/// A type part of a name, or an error at \p op: AIR names have no spelling
/// for pointers or aggregates, and a name without one would call a function
/// the toolchain does not have.
FailureOr<std::string> getRequiredSuffix(Operation *op, Type type) {
  if (std::optional<std::string> suffix = getAIRTypeSuffix(type))
    return *suffix;
  return op->emitError() << "no AIR name for a value of type " << type;
}

/// One AIR function to call. With \c decorate the name gets the types of
/// the operands, neighbouring equal types once (`air.fmin.f32` for two
/// `f32`s); the barriers are never decorated.
struct AIRFunctionRequest {
  std::string name;
  bool decorate = false;
};

bool isUndecoratedAIRName(StringRef name) {
  return name == "air.wg.barrier" || name == "air.simdgroup.barrier";
}

//===----------------------------------------------------------------------===//
// Shared pattern steps
//===----------------------------------------------------------------------===//

template <typename SourceOp>
struct AIRPattern : OpConversionPattern<SourceOp> {
  AIRPattern(ZADOToLLVMTypeConverter &converter, SymbolTable &symbols)
      : OpConversionPattern<SourceOp>(converter, &converter.getContext()),
        symbols(symbols) {}

  const ZADOToLLVMTypeConverter &getConverter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(
        this->getTypeConverter());
  }

  /// The converted result types; fails without a message when one does not
  /// convert, outside a module, or (\p appleOnly) on another target.
  FailureOr<SmallVector<Type>> convertResults(Operation *op,
                                              bool appleOnly) const {
    SmallVector<Type> results;
    if (failed(getConverter().convertTypes(op->getResultTypes(), results)) ||
        !op->getParentOfType<ModuleOp>())
      return failure();
    if (appleOnly &&
        !isAppleGPUTriple(getConverter().getTargetInfo().getTriple().str()))
      return failure();
    return results;
  }

  /// The declaration of the requested function, made at the start of the
  /// module when it has none. An existing declaration of another type would
  /// make the call invalid IR, so it is an error.
  FailureOr<LLVM::LLVMFuncOp>
  getOrCreateAIRFunction(ConversionPatternRewriter &rewriter, Operation *op,
                         const AIRFunctionRequest &request, ValueRange operands,
                         TypeRange resultTypes) const {
    std::string name = request.name;
    if (request.decorate && !isUndecoratedAIRName(name)) {
      Type previous;
      for (Value operand : operands) {
        Type type = operand.getType();
        if (type == previous)
          continue;
        previous = type;
        FailureOr<std::string> suffix = getRequiredSuffix(op, type);
        if (failed(suffix))
          return failure();
        name += "." + *suffix;
      }
    }
    MLIRContext *context = rewriter.getContext();
    Type result = resultTypes.empty() ? LLVM::LLVMVoidType::get(context)
                                      : resultTypes.front();
    SmallVector<Type> params(operands.getTypes());
    auto type = LLVM::LLVMFunctionType::get(result, params);
    if (auto existing = symbols.lookup<LLVM::LLVMFuncOp>(name)) {
      if (existing.getFunctionType() != type)
        return emitConflictingDeclaration(
            op, existing, "existing function with conflicting signature");
      return existing;
    }
    OpBuilder::InsertionGuard guard(rewriter);
    rewriter.clearInsertionPoint();
    auto function = LLVM::LLVMFuncOp::create(rewriter, UnknownLoc::get(context),
                                             name, type);
    Block &body = symbols.getOp()->getRegion(0).front();
    symbols.insert(function, body.begin());
    return function;
  }

  /// Calls the requested function with \p operands and replaces \p op by
  /// the call's results.
  LogicalResult callAndReplace(ConversionPatternRewriter &rewriter,
                               Operation *op, const AIRFunctionRequest &request,
                               ValueRange operands,
                               TypeRange resultTypes) const {
    FailureOr<LLVM::LLVMFuncOp> function =
        getOrCreateAIRFunction(rewriter, op, request, operands, resultTypes);
    if (failed(function))
      return failure();
    auto call = LLVM::CallOp::create(rewriter, op->getLoc(), *function, operands);
    if (isFPMathResult(call))
      call.setFastmathFlags(LLVM::FastmathFlags::contract);
    rewriter.replaceOp(op, call->getResults());
    return success();
  }

  SymbolTable &symbols;
};

//===----------------------------------------------------------------------===//
// Intrinsic calls
//===----------------------------------------------------------------------===//

struct ConvertPOPCallToAIRIntrinsic : AIRPattern<POP::CallLLVMIntrinsicOp> {
  using AIRPattern::AIRPattern;

  LogicalResult
  matchAndRewrite(POP::CallLLVMIntrinsicOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto intrinsic = llvm::dyn_cast<StringAttr>(op.getIntrin());
    if (!intrinsic || !intrinsic.getValue().starts_with("llvm.air."))
      return failure();
    FailureOr<SmallVector<Type>> results = convertResults(op, /*appleOnly=*/true);
    if (failed(results))
      return failure();
    StringRef name = intrinsic.getValue().drop_front(5);
    SmallVector<Value> args = flattenIntrinsicOperands(
        rewriter, op.getLoc(), getConverter(), adaptor.getArgs(),
        op.getArgs().getTypes());

    if (name.starts_with("air.read_texture_") ||
        name.starts_with("air.write_texture_") ||
        name.starts_with("air.sample_texture_"))
      return callAndReplace(rewriter, op, {getTextureName(name, *results, args)},
                            args, *results);
    if (name.starts_with("air.simdgroup_matrix_"))
      return convertSimdgroupMatrix(op, name, args, *results, rewriter);
    return callAndReplace(rewriter, op, {name.str(), /*decorate=*/true}, args,
                          *results);
  }

private:
  /// Texture functions are named by the texel type: what a read or sample
  /// returns (the first member of a returned struct), what a write stores.
  static std::string getTextureName(StringRef name, TypeRange results,
                                    ValueRange args) {
    Type texel;
    if (name.starts_with("air.write_texture_")) {
      if (args.size() >= 3)
        texel = args[2].getType();
    } else if (!results.empty()) {
      texel = results.front();
      if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(texel))
        texel = structType.getBody().empty() ? Type() : structType.getBody().front();
    }
    std::string full = name.str();
    if (texel)
      if (std::optional<std::string> suffix = getAIRTypeSuffix(texel))
        full += "." + *suffix;
    return full;
  }

  /// Simdgroup matrix products take one struct of their matrices (A, B, C,
  /// and for 16x16 the two transposition flags) and are named by the signs
  /// of A and B and the types of the result, A, B and C.
  LogicalResult convertSimdgroupMatrix(POP::CallLLVMIntrinsicOp op,
                                       StringRef name, ValueRange args,
                                       TypeRange results,
                                       ConversionPatternRewriter &rewriter) const {
    bool is16 = name.contains("16x16");
    if (is16) {
      if (args.size() != 5)
        return op.emitError(
            "expected expanded operands: A, transpose_a, B, transpose_b, C");
    } else if (name.contains("8x8")) {
      if (args.size() != 3)
        return op.emitError("expected expanded operands: A, B, C");
    } else {
      return op.emitError("unknown 'simdgroup_matrix' intrinsic'");
    }
    if (results.empty())
      return op.emitError("expected result type");
    if (op.getArgs().size() != 1)
      return op.emitError("expected single struct operand");
    // Three or five expanded operands from one operand: a struct of as many
    // fields.
    auto matrices = llvm::cast<StructType>(op.getArgs().front().getType());
    SmallVector<Type> fields = *matrices.getElementTypes();
    unsigned b = is16 ? 2 : 1, c = is16 ? 4 : 2;
    std::string full = name.str() + "." + getAIRSignLetter(fields[0]) + "." +
                       getAIRSignLetter(fields[b]);
    for (Type type : {results.front(), args[0].getType(), args[b].getType(),
                      args[c].getType()}) {
      FailureOr<std::string> suffix = getRequiredSuffix(op, type);
      if (failed(suffix))
        return failure();
      full += "." + *suffix;
    }
    return callAndReplace(rewriter, op, {full}, args, results);
  }
};

//===----------------------------------------------------------------------===//
// Minimum and maximum
//===----------------------------------------------------------------------===//

/// `pop.min` and `pop.raz` by the sign of their lanes: `air.min.s`,
/// `air.max.u`, `air.fmin`, ... decorated with the operand type.
template <typename SourceOp, bool IsMax>
struct ConvertPOPMinMaxToAIR : AIRPattern<SourceOp> {
  using AIRPattern<SourceOp>::AIRPattern;
  using OpAdaptor = typename SourceOp::Adaptor;

  LogicalResult
  matchAndRewrite(SourceOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    FailureOr<SmallVector<Type>> results =
        this->convertResults(op, /*appleOnly=*/true);
    if (failed(results))
      return failure();
    std::string name;
    switch (getAIRSignLetter(op.getType())) {
    case 's':
      name = IsMax ? "air.max.s" : "air.min.s";
      break;
    case 'u':
      name = IsMax ? "air.max.u" : "air.min.u";
      break;
    default:
      name = IsMax ? "air.fmax" : "air.fmin";
      break;
    }
    return this->callAndReplace(rewriter, op, {name, /*decorate=*/true},
                                adaptor.getOperands(), *results);
  }
};

using ConvertPOPMinToAIR = ConvertPOPMinMaxToAIR<POP::MinOp, false>;
using ConvertPOPRazToAIR = ConvertPOPMinMaxToAIR<POP::RazOp, true>;

//===----------------------------------------------------------------------===//
// Conversions
//===----------------------------------------------------------------------===//

/// `air.convert.<to>.<from>`, each side its sign and type:
/// `air.convert.f.v4f32.s.v4i32`.
struct ConvertPOPCastToAIR : AIRPattern<POP::CastOp> {
  using AIRPattern::AIRPattern;

  LogicalResult
  matchAndRewrite(POP::CastOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    FailureOr<SmallVector<Type>> results = convertResults(op, /*appleOnly=*/false);
    if (failed(results))
      return failure();
    FailureOr<std::string> to = getRequiredSuffix(op, results->front());
    if (failed(to))
      return failure();
    FailureOr<std::string> from =
        getRequiredSuffix(op, adaptor.getInput().getType());
    if (failed(from))
      return failure();
    std::string name = "air.convert." + getAIRSignPrefix(op.getType()) + *to +
                       "." + getAIRSignPrefix(op.getInput().getType()) + *from;
    return callAndReplace(rewriter, op, {name}, adaptor.getInput(), *results);
  }
};

//===----------------------------------------------------------------------===//
// Atomics
//===----------------------------------------------------------------------===//

/// `air.atomic.<space>.<op>.<type>` with relaxed ordering, device scope and
/// the volatile flag as its last three operands. Apple GPUs have atomics of
/// 32 bits and more, on threadgroup and device memory, and no ordering
/// stronger than relaxed.
struct ConvertPOPAtomicRMWToAIR : AIRPattern<POP::AtomicRMWOp> {
  using AIRPattern::AIRPattern;

  LogicalResult
  matchAndRewrite(POP::AtomicRMWOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    FailureOr<SmallVector<Type>> results = convertResults(op, /*appleOnly=*/false);
    if (failed(results))
      return failure();

    DType dtype(llvm::cast<SIMDType>(op.getType()).getConstantDType().value_or(
        DType::Invalid));
    int64_t width = dtype.code >= DType::Address && dtype.code <= DType::UIndex
                        ? getConverter().getIndexTypeBitwidth()
                        : getDTypeBitWidth(dtype);
    if (width < 32)
      return op.emitError(
          "Atomic operation is not supported for this type on Apple GPU");

    StringRef operation = getOperationName(op.getBinOp());
    if (operation.empty())
      return op.emitError() << "atomic operation "
                            << POP::stringifyAtomicBinOp(op.getBinOp())
                            << " is not supported on Apple GPU";

    if (StringRef ordering = getUnsupportedOrdering(op.getOrdering());
        !ordering.empty())
      return op.emitError() << "Apple GPU does not supports `" << ordering
                            << "` atomic ordering";

    auto pointer = llvm::cast<PointerType>(op.getPtr().getType());
    int64_t addressSpace = pointer.getConstantAddressSpace().value_or(0);
    if (addressSpace == 0)
      addressSpace = 4;
    if (addressSpace != 3 && addressSpace != 4)
      return op.emitError()
             << "Atomic operation is only supported for local (3) and global "
                "(4) address spaces on Apple GPU, but got address space '"
             << addressSpace << "'";

    FailureOr<std::string> suffix = getRequiredSuffix(op, results->front());
    if (failed(suffix))
      return failure();
    std::string name = (Twine("air.atomic.") +
                        (addressSpace == 3 ? "local" : "global") + "." +
                        operation + ".")
                           .str();
    if (getAIRSignLetter(op.getType()) != 'f')
      name += getAIRSignPrefix(op.getType());
    name += *suffix;

    Location loc = op.getLoc();
    Type i32 = rewriter.getI32Type();
    SmallVector<Value> operands{
        adaptor.getPtr(), adaptor.getVal(),
        LLVM::ConstantOp::create(rewriter, loc, i32, 0),
        LLVM::ConstantOp::create(rewriter, loc, i32, 2),
        LLVM::ConstantOp::create(rewriter, loc, rewriter.getI1Type(), 1)};
    return callAndReplace(rewriter, op, {name}, operands, *results);
  }

private:
  /// The AIR spelling of an operator; empty for those AIR lacks.
  static StringRef getOperationName(POP::AtomicBinOp binOp) {
    switch (binOp) {
    case POP::AtomicBinOp::xchg:
      return "xchg";
    case POP::AtomicBinOp::add:
      return "add";
    case POP::AtomicBinOp::sub:
      return "sub";
    case POP::AtomicBinOp::and_:
      return "and";
    case POP::AtomicBinOp::or_:
      return "or";
    case POP::AtomicBinOp::xor_:
      return "xor";
    case POP::AtomicBinOp::raz:
      return "max";
    case POP::AtomicBinOp::min:
      return "min";
    case POP::AtomicBinOp::nand:
      return "";
    }
    return "";
  }

  /// How an ordering Apple GPUs refuse is named in the message; empty for
  /// the relaxed orderings they have.
  static StringRef getUnsupportedOrdering(POP::AtomicOrdering ordering) {
    switch (ordering) {
    case POP::AtomicOrdering::not_atomic:
    case POP::AtomicOrdering::unordered:
    case POP::AtomicOrdering::monotonic:
      return "";
    case POP::AtomicOrdering::acquire:
      return "acquire";
    case POP::AtomicOrdering::release:
      return "release";
    case POP::AtomicOrdering::acq_rel:
      return "acquire_release";
    case POP::AtomicOrdering::seq_cst:
      return "seq_cst";
    }
    return "";
  }
};

} // namespace

void V::ZADO::populatePOPAIRLoweringPatterns(RewritePatternSet &patterns,
                                             ZADOToLLVMTypeConverter &converter,
                                             SymbolTable &symbols) {
  patterns.add<ConvertPOPCallToAIRIntrinsic, ConvertPOPMinToAIR,
               ConvertPOPRazToAIR, ConvertPOPCastToAIR,
               ConvertPOPAtomicRMWToAIR>(converter, symbols);
}
