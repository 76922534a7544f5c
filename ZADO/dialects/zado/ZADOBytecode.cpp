//===- ZADOBytecode.cpp - zado attributes and types in MLIR bytecode ------===//
//
// The compilation cache and precompiled packages store modules as MLIR
// bytecode. The records of the zado attributes and types come from
// ZADOBytecode.td; these are the field encodings and builders they use.
// Files come from outside: every class, enumeration value and size is
// checked before use.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <limits>

using namespace mlir;

namespace V::ZADO {
namespace {

/// Wide enough for any lane (complex of 256-bit integers) with room to spare;
/// a larger width in a file is corrupt and would only cost memory.
constexpr uint32_t kMaxSIMDElementWidth = 1 << 16;

LogicalResult readDTypeCode(DialectBytecodeReader &reader, DType &dtype) {
  FailureOr<llvm::APInt> code = reader.readAPIntWithKnownWidth(8);
  if (failed(code))
    return failure();
  dtype = DType(code->getZExtValue());
  return success();
}

LogicalResult readOpcode(DialectBytecodeReader &reader, POC &opcode) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  if (value > std::numeric_limits<uint32_t>::max() ||
      !isAssignedPOC(uint32_t(value)))
    return reader.emitError() << "invalid POC value: " << value;
  opcode = static_cast<POC>(value);
  return success();
}

LogicalResult readFuncTypeGenerator(DialectBytecodeReader &reader,
                                    FuncTypeGeneratorType &result) {
  GeneratorType generator;
  if (failed(reader.readType(generator)))
    return failure();
  result = dyn_cast<FuncTypeGeneratorType>(generator);
  if (!result)
    return reader.emitError()
           << "expected V::ZADO::FuncTypeGeneratorType, but got: " << generator;
  return success();
}

LogicalResult readSIMDLanes(DialectBytecodeReader &reader,
                            SmallVectorImpl<SIMDElementValue> &lanes) {
  return readBoundedList(reader, lanes, [&](SIMDElementValue &lane) -> LogicalResult {
    uint8_t kind;
    uint32_t width;
    if (failed(readFixedWidthVarInt(reader, kind)) ||
        failed(readFixedWidthVarInt(reader, width)))
      return failure();
    if (width == 0 || width > kMaxSIMDElementWidth)
      return reader.emitError()
             << "SIMD element width out of range: " << width;
    FailureOr<llvm::APInt> payload = readAPIntOfFileWidth(reader, width);
    if (failed(payload))
      return failure();
    lane = SIMDElementValue(*payload, kind);
    return success();
  });
}

void writeSIMDLanes(DialectBytecodeWriter &writer,
                    ArrayRef<SIMDElementValue> lanes) {
  writer.writeList(lanes, [&](const SIMDElementValue &lane) {
    writer.writeVarInt(lane.kind);
    writer.writeVarInt(lane.payload.getBitWidth());
    writeAPIntOfFileWidth(writer, lane.payload);
  });
}

LogicalResult readArgConventions(DialectBytecodeReader &reader,
                                 SmallVectorImpl<uint32_t> &conventions) {
  return readBoundedList(reader, conventions, [&](uint32_t &convention) -> LogicalResult {
    if (failed(readFixedWidthVarInt(reader, convention)))
      return failure();
    if (convention > uint32_t(ArgConvention::byref_error))
      return reader.emitError()
             << "invalid ArgConvention value: " << convention;
    return success();
  });
}

/// Every 16-bit set reads, as the verifier takes every set.
LogicalResult readFuncTypeFlags(DialectBytecodeReader &reader,
                                FuncTypeFlags &flags) {
  uint16_t bits;
  if (failed(readFixedWidthVarInt(reader, bits)))
    return failure();
  flags = static_cast<FuncTypeFlags>(bits);
  return success();
}

LogicalResult readFuncLiteral(DialectBytecodeReader &reader,
                              TypedAttr &literal) {
  if (failed(reader.readAttribute(literal)))
    return failure();
  if (!isa<FuncSymbolAttr>(stripSugar(literal)))
    return reader.emitError() << "expected a FuncSymbolAttr attribute to "
                                 "construct a FuncLiteralType";
  return success();
}

/// The parameter closure type whose closure value is a closure type's
/// signature; the writer stores only its symbol and name.
ParamClosureType getClosureSignature(ClosureType type) {
  return cast<ClosureAttr>(type.getSignature()).getType();
}

/// A class whose folding builder assumes what its verifier checks: the
/// verifier runs first, reporting through the reader.
template <typename T, typename... Fields>
TypedAttr buildFolded(DialectBytecodeReader &reader, Fields... fields) {
  if (failed(T::verify([&] { return reader.emitError(); }, fields...)))
    return {};
  return T::getFolded(fields...);
}

TypedAttr buildOperator(DialectBytecodeReader &reader, MLIRContext *context,
                        POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  if (failed(ParamOperatorAttr::verify([&] { return reader.emitError(); },
                                       opcode, operands, type)))
    return {};
  return simplifyParamOperator(context, opcode, operands, type);
}

#include "ZADO/dialects/zado/ZADOBytecode.cpp.inc"

/// A closure type whose signature is not a closure value has no record; it
/// is stored as text.
LogicalResult writeTypeRecord(Type type, DialectBytecodeWriter &writer) {
  if (auto closure = dyn_cast<ClosureType>(type);
      closure && !isa<ClosureAttr>(closure.getSignature()))
    return failure();
  return writeType(type, writer);
}

} // namespace

void registerZADOBytecodeInterface(ZADODialect *dialect) {
  addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeTypeRecord});
}

} // namespace V::ZADO
