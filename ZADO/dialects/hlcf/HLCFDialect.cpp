//===- HLCFDialect.cpp - The hlcf dialect ---------------------------------===//
//
// Registration of the attributes and operations, constant materialisation,
// the text form of unroll levels, and the type predicates that the operation
// definitions use.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/Matchers.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::HLCF;

#include "ZADO/dialects/hlcf/HLCFDialect.cpp.inc"
#include "ZADO/dialects/hlcf/HLCFEnums.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/hlcf/HLCFAttributes.cpp.inc"

void HLCFDialect::initialize() {
  registerAttributes();
  addOperations<
#define GET_OP_LIST
#include "ZADO/dialects/hlcf/HLCFOps.cpp.inc"
      >();
}

void HLCFDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/hlcf/HLCFAttributes.cpp.inc"
      >();
}

/// Constants of hlcf are zado parameter constants, of the attribute's own
/// type; an attribute without a type cannot be one.
Operation *HLCFDialect::materializeConstant(OpBuilder &builder,
                                            Attribute value, Type,
                                            Location loc) {
  auto typed = dyn_cast<TypedAttr>(value);
  // A null result tells the folder that no constant can be built here, and it then keeps the
  // operation it tried to fold.
  if (!typed)
    return nullptr;
  return V::ZADO::ParamConstantOp::create(builder, loc, typed);
}

//===----------------------------------------------------------------------===//
// Unroll levels
//===----------------------------------------------------------------------===//

ParseResult V::HLCF::parseUnrollLevel(AsmParser &parser, int32_t &value) {
  if (succeeded(parser.parseOptionalKeyword("none"))) {
    value = 0;
    return success();
  }
  if (succeeded(parser.parseOptionalKeyword("full"))) {
    value = -1;
    return success();
  }
  // Taken before the number is read, so that both errors below point at its start.
  SMLoc loc = parser.getCurrentLocation();
  int32_t factor = 0;
  OptionalParseResult parsed = parser.parseOptionalInteger(factor);
  // No value means that no integer stands here at all. A value that failed is a number that could
  // not be read into 32 bits, and the parser has then already reported it.
  if (!parsed.has_value())
    return parser.emitError(loc,
                            "expected 'none', 'full', or a positive integer");
  if (failed(*parsed))
    return failure();
  // 0 and -1 are the stored forms of "none" and "full", so the text may not spell them as numbers:
  // `-1` is an error and not a second way to write "full".
  if (factor <= 0)
    return parser.emitError(loc, "expected a positive integer for unroll factor");
  value = factor;
  return success();
}

void V::HLCF::printUnrollLevel(AsmPrinter &printer, int32_t value) {
  if (value == -1)
    printer << "full";
  else if (value == 0)
    printer << "none";
  else
    printer << value;
}

//===----------------------------------------------------------------------===//
// Type predicates of the operation definitions
//===----------------------------------------------------------------------===//

Type V::HLCF::getScalarBoolType(MLIRContext *context) {
  return V::ZADO::SIMDType::getScalarBool(context);
}

bool V::HLCF::isLoopBoundType(Type type) {
  if (type.isIndex())
    return true;
  // Besides the builtin index, a bound may be a one-element SIMD value whose element type is known
  // to be index or a signed integer. A type whose element type is still open is refused.
  auto simd = dyn_cast<V::ZADO::SIMDType>(type);
  if (!simd || simd.getConstantSize() != 1)
    return false;
  std::optional<uint8_t> dtype = simd.getConstantDType();
  return dtype && (*dtype == V::ZADO::DTypeCodes::Index ||
                   V::ZADO::isSignedIntegerDType(V::DType{*dtype}));
}

// Accepts both the dedicated attribute and a plain integer attribute. A null attribute or one of
// another kind reads as 0, which is "none".
int64_t V::HLCF::readLoopUnrollLevel(Attribute attr) {
  if (auto level = dyn_cast_or_null<UnrollLevelAttr>(attr))
    return level.getValue();
  return getKnownInteger(attr).value_or(0);
}

//===----------------------------------------------------------------------===//
// Known values
//===----------------------------------------------------------------------===//

std::optional<bool> V::HLCF::getKnownTruth(Attribute value) {
  // A SIMD constant always yields an answer: whatever is not one reads as false. Null and other
  // kinds of attribute, a plain integer attribute included, stay unknown.
  if (auto simd = dyn_cast_or_null<V::ZADO::SIMDAttr>(value))
    return simd.isOne();
  return std::nullopt;
}

std::optional<int64_t> V::HLCF::getKnownInteger(Attribute value) {
  // The value is sign-extended to 64 bits, so a one-bit integer that is set reads as -1 and not 1.
  // Wider integers keep their low 64 bits.
  if (auto integer = dyn_cast_or_null<IntegerAttr>(value))
    return integer.getValue().sextOrTrunc(64).getSExtValue();
  return std::nullopt;
}

std::optional<bool> V::HLCF::getConstantTruth(Value value) {
  Attribute constant;
  // Matches only a value defined by a constant-like operation; a block argument is never constant
  // here, even if each predecessor passes the same value.
  if (!matchPattern(value, m_Constant(&constant)))
    return std::nullopt;
  return getKnownTruth(constant);
}

std::optional<int64_t> V::HLCF::getConstantInteger(Value value) {
  Attribute constant;
  if (!matchPattern(value, m_Constant(&constant)))
    return std::nullopt;
  return getKnownInteger(constant);
}
