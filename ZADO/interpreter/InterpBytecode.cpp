//===- InterpBytecode.cpp - Bytecode encoding of the interp dialect -------===//
//
// The records come from InterpBytecode.td; these are the field encodings
// they use. Counts, enumeration values and sizes read from a file are
// checked before they are used: a bad file is an error, never a crash or a
// huge allocation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpBytecode.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/TypeSwitch.h"

#include <limits>

using namespace mlir;
using namespace V;

namespace {

LogicalResult readMemoryHandle(DialectBytecodeReader &reader,
                               MemoryHandle &memory) {
  // The fields are read in the order in which writeMemoryHandle emits them, and the chain stops at
  // the first failure. The blob read here is a view into the bytecode buffer, not a copy.
  if (failed(reader.readVarInt(memory.alignment)) ||
      failed(reader.readBlob(memory.bytes)) ||
      failed(reader.readBool(memory.isString)))
    return failure();
  if (memory.alignment == 0)
    return reader.emitError() << "memory handle alignment must be at least 1";
  // The attribute's builder copies the bytes out of the bytecode buffer.
  return success();
}

void writeMemoryHandle(DialectBytecodeWriter &writer,
                       const MemoryHandle &memory) {
  writer.writeVarInt(memory.alignment);
  // An owned blob is not copied by the writer, so the bytes must stay alive until the whole
  // bytecode file has been written.
  writer.writeOwnedBlob(memory.bytes);
  writer.writeOwnedBool(memory.isString);
}

LogicalResult readMemoryKind(DialectBytecodeReader &reader, MemoryKind &kind) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  // The comparison is made on the full 64-bit value, before the cast, so a large number can't be
  // narrowed into a valid kind. Unlike the textual keyword, an unknown value is an error.
  if (value > kMaxMemoryKind)
    return reader.emitError() << "invalid memory kind: " << value;
  kind = MemoryKind(value);
  return success();
}

// Counterpart of writePointerRegions: a count, then three signed integers per region in the order
// offset, blobIndex, targetOffset. Changing the order on one side alone would silently swap
// fields.
LogicalResult readPointerRegions(DialectBytecodeReader &reader,
                                 SmallVectorImpl<PointerRegion> &regions) {
  return readBoundedList(reader, regions, [&](PointerRegion &region) {
    return success(succeeded(reader.readSignedVarInt(region.offset)) &&
                   succeeded(reader.readSignedVarInt(region.blobIndex)) &&
                   succeeded(reader.readSignedVarInt(region.targetOffset)));
  });
}

void writePointerRegions(DialectBytecodeWriter &writer,
                         ArrayRef<PointerRegion> regions) {
  writer.writeVarInt(regions.size());
  for (const PointerRegion &region : regions) {
    writer.writeSignedVarInt(region.offset);
    writer.writeSignedVarInt(region.blobIndex);
    writer.writeSignedVarInt(region.targetOffset);
  }
}

LogicalResult readSignedList(DialectBytecodeReader &reader,
                             SmallVectorImpl<int64_t> &values) {
  return readBoundedList(reader, values, [&](int64_t &value) {
    return reader.readSignedVarInt(value);
  });
}

// The count comes first because readSignedList needs it to know where the list ends; an empty list
// is just a zero count.
void writeSignedList(DialectBytecodeWriter &writer, ArrayRef<int64_t> values) {
  writer.writeVarInt(values.size());
  for (int64_t value : values)
    writer.writeSignedVarInt(value);
}

LogicalResult readAddressSpace(DialectBytecodeReader &reader,
                               uint32_t &addressSpace) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  // Without this test the cast below would drop the high bits: 4294967296 would become address
  // space 0, which also changes what isGlobal answers for a persistent blob.
  if (value > std::numeric_limits<uint32_t>::max())
    return reader.emitError() << "address space out of range: " << value;
  addressSpace = uint32_t(value);
  return success();
}

#include "ZADO/interpreter/InterpBytecode.cpp.inc"

} // namespace

// The four functions passed on are file-local, since the generated code is included inside the
// unnamed namespace. That is why registration lives here, and why the include follows the field
// helpers, which must be declared before the generated records use them.
void V::registerInterpreterBytecodeInterface(InterpreterDialect *dialect) {
  addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeType});
}
