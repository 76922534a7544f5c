//===- DebugInfoBytecode.cpp - Bytecode of debuginfo ----------------------===//
//
// The records come from DebugInfoBytecode.td; these are the field encodings
// they use. Bytecode comes from files, so every count, width and
// enumeration value is checked against the data before it is used.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

#include <limits>

using namespace mlir;
using namespace V::DebugInfo;

namespace {

/// A varint that must be one of the enumeration's values.
template <typename EnumT>
LogicalResult readEnum(DialectBytecodeReader &reader, EnumT &result,
                       StringRef name,
                       std::optional<EnumT> (*symbolize)(uint64_t)) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  std::optional<EnumT> parsed = symbolize(value);
  if (!parsed)
    return reader.emitError() << "invalid " << name << " value: " << value;
  result = *parsed;
  return success();
}

/// A flag set of 32 bits.
template <typename FlagsT>
LogicalResult readFlags(DialectBytecodeReader &reader, FlagsT &result) {
  uint32_t bits;
  if (failed(V::readFixedWidthVarInt(reader, bits)))
    return failure();
  result = static_cast<FlagsT>(bits);
  return success();
}

LogicalResult readAddressSpace(DialectBytecodeReader &reader,
                               std::optional<unsigned> &addressSpace) {
  uint64_t encoded;
  if (failed(reader.readVarInt(encoded)))
    return failure();
  addressSpace.reset();
  if (encoded == 0)
    return success();
  if ((encoded & 1) == 0 ||
      (encoded >> 1) > std::numeric_limits<uint32_t>::max())
    return reader.emitError() << "invalid address space encoding: " << encoded;
  addressSpace = static_cast<unsigned>(encoded >> 1);
  return success();
}

void writeAddressSpace(DialectBytecodeWriter &writer,
                       std::optional<unsigned> addressSpace) {
  writer.writeVarInt(addressSpace ? uint64_t(*addressSpace) * 2 + 1 : 0);
}

#include "ZADO/dialects/debuginfo/DebugInfoBytecode.cpp.inc"

} // namespace

namespace V::DebugInfo {
void registerBytecodeInterface(DebugInfoDialect *dialect) {
  addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeType});
}
} // namespace V::DebugInfo
