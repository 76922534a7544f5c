//===- POPIntrinsicLowering.cpp - Intrinsic calls and inline asm to llvm --===//
//
// Calls of LLVM intrinsics by name and inline assembly. Struct operands are
// passed as their fields. The masked memory intrinsics take their alignment
// as an immediate, so it must be a constant here; inline assembly has its
// constraints checked against its operands before LLVM sees them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/InlineAsm.h"
#include "llvm/IR/LLVMContext.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

// Two conversion patterns replace pop operations with LLVM dialect ones. Both flatten their
// converted operands with flattenIntrinsicOperands first, so operand counts and positions after
// that refer to the flat list. The intrinsic pattern looks the name up in a small table: a miss
// becomes a plain intrinsic call, while a hit has its alignment operand taken out and turned into
// an attribute. The assembly pattern checks its constraints before it builds anything from them,
// then splits a packed result back into one value per original result. Neither pattern keeps state
// between matches.
struct MaskedIntrinsic {
  StringLiteral name;
  StringLiteral operands;
  unsigned alignmentIndex;
};
// The last number is the position of the alignment in the flat operand list. The rewrite also
// relies on the pointer standing directly before it in each row. The operand text is used in the
// error message alone.
constexpr MaskedIntrinsic kMaskedIntrinsics[] = {
    {"llvm.masked.load", "ptr, alignment, mask, passthrough", 1},
    {"llvm.masked.store", "value, ptr, alignment, mask", 2},
    {"llvm.masked.gather", "ptr_vec, alignment, mask, passthrough", 1},
    {"llvm.masked.scatter", "value, ptr_vec, alignment, mask", 2},
};

// Results must map one to one to converted types here, and a name that is not a plain string
// attribute makes the pattern fail without a diagnostic of its own.
struct ConvertPOPCallLLVMIntrinsic
    : ConvertOpToLLVMPattern<POP::CallLLVMIntrinsicOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::CallLLVMIntrinsicOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    SmallVector<Type> results;
    if (failed(getTypeConverter()->convertTypes(op->getResultTypes(), results)))
      return failure();
    auto nameAttr = llvm::dyn_cast<StringAttr>(op.getIntrin());
    if (!nameAttr)
      return failure();
    StringRef name = nameAttr.getValue();
    Location loc = op.getLoc();
    SmallVector<Value> args = flattenIntrinsicOperands(
        rewriter, loc, *getConverter(), adaptor.getArgs(),
        op.getArgs().getTypes());
    // The flags are carried over by numeric value, so the bits of the pop enum have to agree with
    // those of the LLVM dialect enum.
    auto flags = LLVM::FastmathFlagsAttr::get(
        getContext(),
        static_cast<LLVM::FastmathFlags>(
            static_cast<uint32_t>(op.getFastmathFlags())));

    // The comparison is on the whole name. A name with a type suffix, such as
    // llvm.masked.load.v4f32.p0, does not match and takes the plain call path below with its
    // operands unchanged.
    const MaskedIntrinsic *masked = llvm::find_if(
        kMaskedIntrinsics, [&](const MaskedIntrinsic &m) { return m.name == name; });
    if (masked == std::end(kMaskedIntrinsics)) {
      auto call = LLVM::CallIntrinsicOp::create(rewriter, loc, results,
                                                nameAttr, args, flags);
      rewriter.replaceOp(op, call->getResults());
      return success();
    }

    // This count guards the fixed indices used below. It is taken after flattening, so a struct of
    // two fields counts as two operands.
    if (args.size() != 4)
      return op.emitError() << name << " expects 4 operands ("
                            << masked->operands << "), got " << args.size();
    // The alignment has to be visible as an llvm constant at this point. One that arrives as a
    // struct field has become an extractvalue and is rejected as a runtime value.
    auto constant = args[masked->alignmentIndex].getDefiningOp<LLVM::ConstantOp>();
    if (!constant)
      return op.emitError() << name
                            << " alignment must be a constant, got runtime value";
    auto alignment = llvm::dyn_cast<IntegerAttr>(constant.getValue());
    if (!alignment)
      return op.emitError() << name << " alignment must be an integer";
    // LLVM takes the alignment as an `align` of a power of two.
    int64_t bytes = alignment.getValue().getSExtValue();
    // The sign test comes before the unsigned cast because the most negative 64-bit value would
    // otherwise pass as 2 to the 63rd. Zero is an error here, although isValidAlignment accepts it
    // as no alignment.
    if (bytes <= 0 || !llvm::isPowerOf2_64(static_cast<uint64_t>(bytes)))
      return op.emitError() << name << " alignment must be a power of two, got "
                            << bytes;
    auto i32Alignment = rewriter.getI32IntegerAttr(static_cast<int32_t>(bytes));
    if (name == "llvm.masked.load") {
      if (results.size() != 1)
        return failure();
      // With operands ptr, 16, mask, passthrough, the load takes items 0, 2 and 3, and the 16
      // moves into the attribute.
      rewriter.replaceOpWithNewOp<LLVM::MaskedLoadOp>(
          op, results.front(), args[0], args[2], args[3], i32Alignment);
      return success();
    }
    if (name == "llvm.masked.store") {
      // The value comes first in a store, so the pointer is item 1 and the mask item 3.
      rewriter.replaceOpWithNewOp<LLVM::MaskedStoreOp>(op, args[0], args[1],
                                                       args[3], i32Alignment);
      return success();
    }
    // Gather and scatter keep the call form; the alignment becomes the
    // `align` of the pointer argument.
    SmallVector<Value> callArgs;
    // One dictionary goes in for each argument that stays, empty where there is nothing to say,
    // because the attribute array is matched to the arguments by position.
    SmallVector<Attribute> argAttrs;
    auto empty = rewriter.getDictionaryAttr({});
    auto aligned = rewriter.getDictionaryAttr(rewriter.getNamedAttr(
        LLVM::LLVMDialect::getAlignAttrName(), rewriter.getI64IntegerAttr(bytes)));
    for (auto [i, arg] : llvm::enumerate(args)) {
      if (i == masked->alignmentIndex)
        continue;
      // For a scatter of value, ptr_vec, 8, mask the alignment index is 2, so item 1 gets the
      // align of 8. The call is left with value, ptr_vec, mask and the attributes empty, align 8,
      // empty.
      bool isPointer = i + 1 == masked->alignmentIndex;
      callArgs.push_back(arg);
      argAttrs.push_back(isPointer ? aligned : empty);
    }
    auto call = LLVM::CallIntrinsicOp::create(rewriter, loc, results, nameAttr,
                                              callArgs, flags);
    call.setArgAttrsAttr(rewriter.getArrayAttr(argAttrs));
    rewriter.replaceOp(op, call->getResults());
    return success();
  }

  const ZADOToLLVMTypeConverter *getConverter() const {
    // The cast is unchecked. It holds because the populate function below accepts no other
    // converter type.
    return static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
  }
};

/// LLVM aborts on constraints that do not fit the operands, so they are
/// checked by LLVM's own rules first: only the counts and the struct return
/// matter to it, so stand-in types carry them.
std::string checkAsmConstraints(StringRef constraints, unsigned numResults,
                                unsigned numOperands) {
  // The context is local, so the types made in it die on return. The result is therefore a string,
  // with the error text copied out first; an empty string means the constraints were accepted.
  llvm::LLVMContext context;
  llvm::Type *byte = llvm::Type::getInt8Ty(context);
  llvm::Type *result = llvm::Type::getVoidTy(context);
  // The result shape follows LLVM's convention for assembly: void, a single value, or a struct
  // with one member per output. For "=r,=r,r" with two results and one operand, the type checked
  // is a function from i8 to a struct of two i8.
  if (numResults == 1)
    result = byte;
  else if (numResults > 1)
    result = llvm::StructType::get(
        context, SmallVector<llvm::Type *>(numResults, byte));
  auto *type = llvm::FunctionType::get(
      result, SmallVector<llvm::Type *>(numOperands, byte), false);
  if (llvm::Error error = llvm::InlineAsm::verify(type, constraints))
    return llvm::toString(std::move(error));
  return {};
}

struct ConvertPOPInlineAsm : ConvertOpToLLVMPattern<POP::InlineAsmOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::InlineAsmOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // This stays null when the operation has no results, which createInlineAsm reads as returning
    // nothing.
    Type resultType;
    if (op->getNumResults() != 0) {
      resultType = getTypeConverter()->packFunctionResults(op->getResultTypes());
      if (!resultType)
        return failure();
    }
    auto assembly = llvm::dyn_cast<StringAttr>(op.getAssembly());
    auto constraints = llvm::dyn_cast<StringAttr>(op.getConstraints());
    if (!assembly || !constraints)
      return failure();
    Location loc = op.getLoc();
    auto *converter =
        static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
    SmallVector<Value> args = flattenIntrinsicOperands(
        rewriter, loc, *converter, adaptor.getArgs(), op.getArgs().getTypes());
    // The operand count is that of the flattened list, since those are the values the constraints
    // will be matched with.
    std::string problem = checkAsmConstraints(
        constraints.getValue(), op->getNumResults(), args.size());
    if (!problem.empty())
      return op.emitError() << "invalid inline assembly constraints \""
                            << constraints.getValue() << "\": " << problem;
    auto asmOp = createInlineAsm(
        rewriter, loc, resultType, args, assembly.getValue(),
        constraints.getValue(), isSetFlag(op.getHasSideEffectsAttr()),
        isSetFlag(op.getIsStackAlignedAttr()), op.getOperandAttrsAttr());
    // With no result or one, the assembly's own results already line up with those of the
    // operation. From two on it returns a single struct, and member i replaces result i.
    if (op->getNumResults() < 2) {
      rewriter.replaceOp(op, asmOp->getResults());
      return success();
    }
    SmallVector<Value> results;
    for (unsigned i = 0, e = op->getNumResults(); i < e; ++i)
      results.push_back(LLVM::ExtractValueOp::create(rewriter, loc,
                                                     asmOp.getRes(), i));
    rewriter.replaceOp(op, results);
    return success();
  }
};

} // namespace

void V::ZADO::populatePOPIntrinsicLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  patterns.add<ConvertPOPCallLLVMIntrinsic, ConvertPOPInlineAsm>(converter);
}
