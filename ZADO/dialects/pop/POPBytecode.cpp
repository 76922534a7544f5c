//===- POPBytecode.cpp - The bytecode encoding of pop attributes and types ===//
//
// The records are generated from POPBytecode.td; this file holds the field
// encodings they use. Readers check what they read before building: an
// enumeration value must name a case and an integer's width must be one the
// data can hold, so a damaged file is an error, never a crash or a huge
// allocation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"

#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

namespace {

/// Wider integers are not read: a literal this wide is no source literal.
constexpr uint64_t kMaxWideIntegerBits = uint64_t(1) << 20;

template <typename T> static bool isValidEnumValue(uint64_t value) {
  // Every combination of the seven fast-math flags is a value.
  if constexpr (std::is_same_v<T, FastmathFlags>)
    return (value & ~uint64_t(127)) == 0;
  else
    return value <= UINT32_MAX &&
           !stringifyEnum(static_cast<T>(value)).empty();
}

/// An enumeration value, which must be one of the enumeration's cases.
template <typename T>
static LogicalResult readEnumValue(DialectBytecodeReader &reader, T &result) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  if (!isValidEnumValue<T>(value))
    return reader.emitError() << "invalid " << llvm::getTypeName<T>()
                              << " value: " << value;
  result = static_cast<T>(value);
  return success();
}

/// A wide integer: its minimal signed width, then its bits at that width.
static LogicalResult readWideInteger(DialectBytecodeReader &reader,
                                     llvm::APInt &result) {
  uint64_t width;
  if (failed(reader.readVarInt(width)))
    return failure();
  if (width == 0 || width > kMaxWideIntegerBits)
    return reader.emitError() << "invalid integer width: " << width;
  FailureOr<llvm::APInt> value = ::V::readAPIntOfFileWidth(reader, unsigned(width));
  if (failed(value))
    return failure();
  result = ::V::toMinimalWidth(*value);
  return success();
}

static void writeWideInteger(DialectBytecodeWriter &writer,
                             const llvm::APInt &value) {
  llvm::APInt minimal = ::V::toMinimalWidth(value);
  writer.writeVarInt(minimal.getBitWidth());
  ::V::writeAPIntOfFileWidth(writer, minimal);
}

/// 0 for no value; else 2 w + 1, the numerator at its minimal width w, and
/// the denominator as a wide integer.
static LogicalResult readOptionalRational(DialectBytecodeReader &reader,
                                          std::optional<::V::Rational> &result) {
  uint64_t header;
  if (failed(reader.readVarInt(header)))
    return failure();
  if (header % 2 == 0) {
    result.reset();
    return success();
  }
  uint64_t width = header / 2;
  if (width == 0 || width > kMaxWideIntegerBits)
    return reader.emitError() << "invalid integer width: " << width;
  llvm::APInt denominator;
  FailureOr<llvm::APInt> numerator = ::V::readAPIntOfFileWidth(reader, unsigned(width));
  if (failed(numerator) || failed(readWideInteger(reader, denominator)))
    return failure();
  if (denominator.isZero())
    return reader.emitError() << "float literal with a zero denominator";
  result = ::V::Rational(*numerator, denominator);
  return success();
}

static void writeOptionalRational(DialectBytecodeWriter &writer,
                                  const std::optional<::V::Rational> &value) {
  if (!value) {
    writer.writeVarInt(0);
    return;
  }
  llvm::APInt numerator = ::V::toMinimalWidth(value->getNumerator());
  writer.writeVarInt(2 * uint64_t(numerator.getBitWidth()) + 1);
  ::V::writeAPIntOfFileWidth(writer, numerator);
  writeWideInteger(writer, value->getDenominator());
}

} // namespace

/// An array constant read from bytecode: refused, with the reason, when
/// its elements do not fit its type.
static POP::ArrayAttr buildCheckedArray(DialectBytecodeReader &reader,
                                        MLIRContext *context,
                                        ArrayRef<TypedAttr> elements, ArrayType type) {
  if (failed(POP::ArrayAttr::verify([&] { return reader.emitError(); }, elements, type)))
    return {};
  return POP::ArrayAttr::getIfValid(context, elements, type);
}

#include "ZADO/dialects/pop/POPBytecode.cpp.inc"

void V::ZADO::POP::registerPOPBytecodeInterface(POPDialect *dialect) {
  V::addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeType});
}
