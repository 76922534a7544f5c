//===- TypeConversion.cpp - IR types to debug-info types ------------------===//
//
// The debug-info type replacer and the conversion patterns that keep
// debuginfo.value and debuginfo.kill valid while a dialect conversion changes
// IR types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/Transforms/DialectConversion.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace V::DebugInfo;

/// Size and alignment in bits of a scalar of \p width bits.
static std::pair<uint64_t, uint32_t> getScalarLayout(unsigned width) {
  // The byte count is rounded up to a power of two, at most 8, for the alignment, and the size up
  // to that alignment. As size/alignment in bits, width 1 gives 8/8, 24 gives 32/32 and 80 gives
  // 128/64.
  uint64_t bytes = llvm::divideCeil(width, 8);
  uint64_t alignBytes = std::min<uint64_t>(llvm::PowerOf2Ceil(bytes), 8);
  // Width 0 is handled apart, because its byte count would lead to an alignment of 0, which
  // alignTo() cannot take.
  uint32_t align = width == 0 ? 8 : static_cast<uint32_t>(8 * alignBytes);
  uint64_t size = width == 0 ? 0 : llvm::alignTo(width, align);
  return {size, align};
}

// Fills the replacer with the rules from IR types to debug-info types. A replacer tries the rule
// added last first, so the catch-all is added first and sees only what the more specific rules
// leave.
template <typename ReplacerT>
void V::DebugInfo::populateDITypeReplacer(ReplacerT &replacer) {
  // The rules call back into the replacer through this pointer, so it must stay at the same
  // address for as long as they are used.
  ReplacerT *self = &replacer;
  replacer.addReplacement(
      [](Type type) -> std::optional<std::pair<Type, WalkResult>> {
        if (llvm::isa<DIType>(type))
          return std::nullopt;
        // Skipping keeps the walk out of the wrapper; otherwise the wrapped type would itself be
        // replaced.
        return std::make_pair(Type(wrapInUnresolvedType(type)),
                              WalkResult::skip());
      });
  replacer.addReplacement(
      [](IntegerType type) -> std::optional<std::pair<Type, WalkResult>> {
        unsigned width = type.getWidth();
        auto [size, align] = getScalarLayout(width);
        std::string name = (type.isSigned()     ? "si"
                            : type.isUnsigned() ? "ui"
                                                : "i") +
                           std::to_string(width);
        // Signless integers are described as unsigned, so i32 and ui32 differ only in name.
        DIBasicType basic =
            type.isSigned()
                ? DIBasicType::getSigned(type.getContext(), name, size, align)
                : DIBasicType::getUnsigned(type.getContext(), name, size,
                                           align);
        return std::make_pair(Type(basic), WalkResult::advance());
      });
  replacer.addReplacement(
      [](FloatType type) -> std::optional<std::pair<Type, WalkResult>> {
        auto [size, align] = getScalarLayout(type.getWidth());
        std::string name;
        llvm::raw_string_ostream os(name);
        type.print(os);
        return std::make_pair(
            Type(DIBasicType::getFloat(type.getContext(), name, size, align)),
            WalkResult::advance());
      });
  replacer.addReplacement(
      [self](VectorType type) -> std::optional<std::pair<Type, WalkResult>> {
        // The element is described through the full rule set first. The count covers all
        // dimensions: vector<2x4xf32> becomes 8 elements of f32.
        DIType element = replaceDIType(*self, type.getElementType());
        return std::make_pair(
            Type(DIVectorType::get(type.getContext(), element,
                                   type.getNumElements(), StringAttr())),
            WalkResult::advance());
      });
  // A type wrapped earlier gets another try, as this replacer may have rules that were absent
  // then, such as a type converter's. If the replacement gives null, the wrapper stays.
  replacer.addReplacement(
      [self](DIUnresolvedMLIRType type)
          -> std::optional<std::pair<Type, WalkResult>> {
        Type result = self->replace(type.getType());
        if (!result)
          result = type;
        return std::make_pair(result, WalkResult::skip());
      });
}

// Describes a type by what the converter makes of it. Add this after populateDITypeReplacer(), so
// that it is tried before the rules there, including the catch-all. The converter is held by
// pointer and must outlive the replacer's use.
template <typename ReplacerT>
void V::DebugInfo::addTypeConverterRule(ReplacerT &replacer,
                                        const TypeConverter &converter) {
  ReplacerT *self = &replacer;
  const TypeConverter *typeConverter = &converter;
  replacer.addReplacement(
      [self, typeConverter](Type type)
          -> std::optional<std::pair<Type, WalkResult>> {
        if (llvm::isa<DIType>(type))
          return std::nullopt;
        Type converted = typeConverter->convertType(type);
        // Types that the converter rejects or keeps fall through to the other rules. Without the
        // equality test, the replace() below would come back here with the same type endlessly.
        if (!converted || converted == type)
          return std::nullopt;
        // The result runs through all the rules again: if the converter turns index into i64,
        // index is described as the basic type named i64. Nothing is then left to walk.
        return std::make_pair(self->replace(converted), WalkResult::skip());
      });
}

// Gives null for a null type and for a result that is not a debug-info type. The conversion
// patterns take null as a failure to match.
template <typename ReplacerT>
DIType V::DebugInfo::replaceDIType(ReplacerT &replacer, Type type) {
  if (!type)
    return {};
  return llvm::dyn_cast_if_present<DIType>(replacer.replace(type));
}

// Works through a second replacer that passes on only debug-info types and expressions. Applied to
// the operations directly, the caller's rules would also rewrite builtin types in ordinary
// attributes, such as a function's type.
template <typename ReplacerT>
void V::DebugInfo::convertDebugInfoTypesInOps(ReplacerT &replacer,
                                              Operation *op) {
  AttrTypeReplacer inOps;
  inOps.addReplacement(
      [&](DIType type) -> std::optional<std::pair<Type, WalkResult>> {
        return std::make_pair(replacer.replace(Type(type)),
                              WalkResult::advance());
      });
  inOps.addReplacement(
      [&](DIExprAttr expr) -> std::optional<std::pair<Attribute, WalkResult>> {
        return std::make_pair(replacer.replace(Attribute(expr)),
                              WalkResult::advance());
      });
  // Both rules match only debug-info kinds, which a source position, an
  // unknown location or a builtin scalar cannot hold: such elements are kept
  // without a memo lookup and a walk each. They are what every operation of
  // a build without debug information carries, and most positions are
  // unique to their operation, so the memo would miss on each.
  replaceDebugInfoInNestedOps(inOps, op, V::isPlainBuiltinElement);
}

/// The variable with its type replaced by \p type.
static DILocalVariableAttr withType(DILocalVariableAttr variable,
                                    DIType type) {
  // Attributes are immutable, so changing the type means building a new variable with all other
  // fields copied.
  return DILocalVariableAttr::get(
      variable.getScope(), variable.getName(), variable.getFile(),
      variable.getLine(), variable.getArg(), variable.getAlignInBits(), type,
      variable.getFlags());
}

namespace {
// A kill has no value to convert, only the variable's type. It must get the same type as
// ConvertDebugValue gives, since attributes compare by identity and a kill is matched to its
// values by the variable attribute.
template <typename ReplacerT>
struct ConvertDebugKill : public OpConversionPattern<KillOp> {
  ConvertDebugKill(const TypeConverter &converter, MLIRContext *context,
                   ReplacerT &replacer)
      : OpConversionPattern<KillOp>(converter, context),
        replacer(replacer) {}

  LogicalResult
  matchAndRewrite(KillOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    DIType type = replaceDIType(replacer, op.getValueInfo().getType());
    if (!type)
      return rewriter.notifyMatchFailure(op->getLoc(),
                                         "failed to convert debuginfo type");
    // Reached only once the type is known to convert, because a pattern that fails must leave the
    // op unchanged. The rewriter has to be told of changes made in place.
    rewriter.modifyOpInPlace(op, [&] {
      op.setValueInfoAttr(withType(op.getValueInfo(), type));
    });
    return success();
  }

  ReplacerT &replacer;
};

// Converts the operand, the variable's type and the conversion expression together, so that the
// op's three parts keep agreeing.
template <typename ReplacerT>
struct ConvertDebugValue : public OpConversionPattern<ValueOp> {
  ConvertDebugValue(const TypeConverter &converter, MLIRContext *context,
                    ReplacerT &replacer)
      : OpConversionPattern<ValueOp>(converter, context),
        replacer(replacer) {}

  LogicalResult
  matchAndRewrite(ValueOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    DIType type = replaceDIType(replacer, op.getValueInfo().getType());
    if (!type)
      return rewriter.notifyMatchFailure(op->getLoc(),
                                         "failed to convert debuginfo type");
    // The expression is replaced by the same rules as the variable's type; a null or other kind of
    // result fails the match before anything has changed.
    auto expr = llvm::dyn_cast_if_present<DIExprAttr>(
        replacer.replace(Attribute(op.getConversionExpr())));
    if (!expr)
      return rewriter.notifyMatchFailure(
          op->getLoc(), "failed to convert debug value conversion expr");
    rewriter.modifyOpInPlace(op, [&] {
      // The adaptor holds the operand as already converted, while the op itself still refers to
      // the old value.
      op->setOperand(0, adaptor.getValue());
      op.setValueInfoAttr(withType(op.getValueInfo(), type));
      op.setConversionExprAttr(expr);
    });
    return success();
  }

  ReplacerT &replacer;
};
} // namespace

// The patterns keep references to the replacer and the converter, so both must outlive the pattern
// set.
template <typename ReplacerT>
void V::DebugInfo::populateDebugInfoTypeConversionPatterns(
    RewritePatternSet &patterns, ReplacerT &replacer,
    const TypeConverter &converter) {
  patterns.add<ConvertDebugKill<ReplacerT>, ConvertDebugValue<ReplacerT>>(
      converter, patterns.getContext(), replacer);
}

// The template bodies are in this source file, so other files can only link to the instantiations
// made here. A new template function needs a line in this macro, and a new replacer type needs its
// own use of it.
#define INSTANTIATE(ReplacerT)                                                 \
  template void V::DebugInfo::populateDITypeReplacer(ReplacerT &);             \
  template void V::DebugInfo::addTypeConverterRule(ReplacerT &,                \
                                                   const TypeConverter &);     \
  template DIType V::DebugInfo::replaceDIType(ReplacerT &, Type);              \
  template void V::DebugInfo::convertDebugInfoTypesInOps(ReplacerT &,          \
                                                         Operation *);         \
  template void V::DebugInfo::populateDebugInfoTypeConversionPatterns(         \
      RewritePatternSet &, ReplacerT &, const TypeConverter &);
INSTANTIATE(AttrTypeReplacer)
INSTANTIATE(CyclicAttrTypeReplacer)
#undef INSTANTIATE
