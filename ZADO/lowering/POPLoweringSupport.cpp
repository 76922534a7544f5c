//===- POPLoweringSupport.cpp - Helpers of the pop pattern families -------===//
//
// DType classes, fast-math flags and attribute values, shared by the files
// of the function-level pop lowering so that each family reads the element
// kinds the same way.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/DType.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

// These stateless helpers answer small questions about types and attributes and build the
// operations that several patterns need. Some rest on others: checkAlignment reports what
// isValidAlignment rejects, and isSetFlag reads its attribute through getIntegerValue. Missing or
// unknown input mostly gives a neutral answer, such as the class Other, an empty optional or
// false. Only the alignment check and the declaration conflict emit errors, and both return a
// failure that a pattern can pass straight on.
DTypeClass V::ZADO::classifyDType(Type type) {
  auto simd = llvm::dyn_cast<SIMDType>(type);
  if (!simd)
    return DTypeClass::Other;
  // An element kind that is not yet a constant has no class and ends as Other.
  std::optional<uint8_t> code = simd.getConstantDType();
  if (!code)
    return DTypeClass::Other;
  DType dtype(*code);
  if (dtype.isComplex())
    return DTypeClass::Other;
  if (dtype.isInteger())
    return dtype.isSignedInteger() ? DTypeClass::Signed : DTypeClass::Unsigned;
  if (dtype == DType::Index)
    return DTypeClass::Signed;
  if (dtype == DType::UIndex || dtype == DType::Bool)
    return DTypeClass::Unsigned;
  // This is a range over the numeric codes, so each kind numbered between these two counts as a
  // float unless an earlier test caught it.
  if (dtype.code >= DType::F4E2M1FN && dtype.code <= DType::F64)
    return DTypeClass::Float;
  return DTypeClass::Other;
}

// An operation without the fast-math interface is left unchanged, with no error. Existing flags
// are replaced, not merged.
void V::ZADO::setFastmath(Operation *op, LLVM::FastmathFlags flags) {
  if (auto fmf = llvm::dyn_cast<LLVM::FastmathFlagsInterface>(op))
    op->setAttr(fmf.getFastmathAttrName(),
                LLVM::FastmathFlagsAttr::get(op->getContext(), flags));
}

std::optional<int64_t> V::ZADO::getIntegerValue(Attribute attr) {
  // The value is sign-extended, so a boolean true, which is a one-bit integer, comes back as -1.
  if (auto integer = llvm::dyn_cast_if_present<IntegerAttr>(attr))
    return integer.getValue().getSExtValue();
  return std::nullopt;
}

bool V::ZADO::isValidAlignment(int64_t bytes) {
  // The values 0 and 16 pass, while 24 and -8 do not.
  return bytes == 0 || (bytes > 0 && llvm::isPowerOf2_64(uint64_t(bytes)));
}

LogicalResult V::ZADO::checkAlignment(Operation *op, int64_t bytes) {
  if (isValidAlignment(bytes))
    return success();
  return op->emitError() << "alignment must be a power of two, got " << bytes;
}

bool V::ZADO::isSetFlag(Attribute attr) {
  std::optional<int64_t> value = getIntegerValue(attr);
  // The test is against zero rather than for 1, because true reads as -1. A unit attribute holds
  // no integer and so does not count as set.
  return value && *value != 0;
}

LLVM::InlineAsmOp V::ZADO::createInlineAsm(OpBuilder &builder, Location loc,
                                          Type resultType, ValueRange operands,
                                          StringRef assembly,
                                          StringRef constraints,
                                          bool hasSideEffects,
                                          bool isStackAligned,
                                          ArrayAttr operandAttrs) {
  MLIRContext *context = builder.getContext();
  return LLVM::InlineAsmOp::create(
      builder, loc, resultType ? TypeRange(resultType) : TypeRange(), operands,
      builder.getStringAttr(assembly), builder.getStringAttr(constraints),
      hasSideEffects ? builder.getUnitAttr() : UnitAttr(),
      isStackAligned ? builder.getUnitAttr() : UnitAttr(),
      LLVM::TailCallKindAttr::get(context, LLVM::TailCallKind::None),
      LLVM::AsmDialectAttr::get(context, LLVM::AsmDialect::AD_ATT),
      operandAttrs);
}

SmallVector<Value> V::ZADO::flattenIntrinsicOperands(
    OpBuilder &builder, Location loc, const ZADOToLLVMTypeConverter &converter,
    ValueRange operands, TypeRange sourceTypes) {
  SmallVector<Value> flat;
  // Operands and source types must run in parallel, since zip stops at the shorter one and would
  // drop the rest silently.
  for (auto [operand, sourceType] : llvm::zip(operands, sourceTypes)) {
    Value value = lookThroughCastPairs(operand);
    auto structType = llvm::dyn_cast<StructType>(sourceType);
    std::optional<SmallVector<Type>> fields;
    if (structType)
      fields = structType.getElementTypes();
    // A struct whose element types are not known goes through whole, just like a value that is no
    // struct. An empty struct adds nothing to the list.
    if (!fields) {
      flat.push_back(value);
      continue;
    }
    // Field numbers are mapped to the lowered layout: with one padding member between two fields,
    // field 1 is read from index 2. Only one level is opened, so a nested struct is passed as a
    // single value.
    for (unsigned field = 0, e = fields->size(); field < e; ++field)
      flat.push_back(LLVM::ExtractValueOp::create(
          builder, loc, value,
          static_cast<int64_t>(converter.getLLVMFieldIndex(structType, field))));
  }
  return flat;
}

bool V::ZADO::isAIRLegalCast(Type operand, Type result) {
  auto from = llvm::dyn_cast<SIMDType>(operand);
  auto to = llvm::dyn_cast<SIMDType>(result);
  if (!from || !to)
    return false;
  std::optional<int64_t> width = from.getConstantSize();
  // Only the operand's width is consulted, and an unknown width is judged like a single lane.
  if (width && *width > 1)
    return true;
  DType source = from.getConstantDType().value_or(DType::Invalid);
  DType dest = to.getConstantDType().value_or(DType::Invalid);
  auto isFloat = [](DType dtype) { return dtype.code >= 64 && dtype.code < 128; };
  if (isFloat(source) != isFloat(dest))
    return true;
  // Both kinds are non-float here, so a scalar i32 to i64 cast gives false.
  if (!isFloat(source))
    return false;
  auto is = [&](uint8_t a, uint8_t b) {
    return source.code == a && dest.code == b;
  };
  // For scalars, f32 to f16 gives false, while f64 to f32 and f16 to bf16 give true.
  return !(is(DType::F32, DType::F16) || is(DType::F32, DType::BF16) ||
           is(DType::F16, DType::F32) || is(DType::BF16, DType::F32));
}

LogicalResult V::ZADO::emitConflictingDeclaration(Operation *op,
                                                  LLVM::LLVMFuncOp function,
                                                  StringRef message) {
  // The note is attached to the same diagnostic, which is emitted when this statement ends.
  op->emitError(message).attachNote(function.getLoc())
      << "see function declaration here";
  return failure();
}
