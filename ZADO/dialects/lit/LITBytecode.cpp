//===- LITBytecode.cpp - lit attributes and types in bytecode -------------===//
//
// The records are generated from LITBytecode.td; this file holds the few
// field readers the generator cannot express (struct field entries, checked
// enumeration values, checked reference packs); the dialect interface is the shared one of
// BytecodeLists.h, which bounds how deeply records nest.
// Versions are not supported: nothing is written, and MLIR's default reader
// refuses a version entry.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"

#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO::LIT;

namespace {

/// Each field as its name, then its value.
LogicalResult readFieldEntries(DialectBytecodeReader &reader,
                               SmallVectorImpl<StructFieldEntry> &entries) {
  return V::readBoundedList(reader, entries, [&](StructFieldEntry &entry) {
    if (failed(V::readAttributeOf(reader, entry.name, "mlir::StringAttr")))
      return failure();
    return V::readAttributeOf(reader, entry.value, "mlir::TypedAttr");
  });
}

void writeFieldEntries(DialectBytecodeWriter &writer,
                       ArrayRef<StructFieldEntry> entries) {
  writer.writeList(entries, [&](const StructFieldEntry &entry) {
    writer.writeAttribute(entry.name);
    writer.writeAttribute(entry.value);
  });
}

/// An enumerator value up to `max`; anything else names no enumerator.
template <typename EnumT>
LogicalResult readEnumValue(DialectBytecodeReader &reader, EnumT &value,
                            uint64_t max, StringRef name) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  if (raw > max)
    return reader.emitError() << "invalid " << name << " value: " << raw;
  value = static_cast<EnumT>(raw);
  return success();
}

RefPackAttr buildRefPack(DialectBytecodeReader &reader, MLIRContext *context,
                         ArrayRef<TypedAttr> values, RefPackType type) {
  if (failed(RefPackAttr::verify([&] { return reader.emitError(); }, values,
                                 type)))
    return {};
  return RefPackAttr::get(context, values, type);
}

#include "ZADO/dialects/lit/LITBytecode.cpp.inc"

} // namespace

void V::ZADO::LIT::registerLITBytecodeInterface(LITDialect *dialect) {
  V::addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeType});
}
