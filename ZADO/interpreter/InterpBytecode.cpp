//===- InterpBytecode.cpp - Bytecode encoding of the interp dialect -------===//
//
// Every interp attribute is a record: a code, then its fields. The codes and
// field orders are a stored format (precompiled packages and the compilation
// cache hold them): never renumber them. Counts, enumeration values and sizes
// read from a file are checked before they are used; a bad file is an error,
// never a crash or a huge allocation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpBytecode.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/TypeSwitch.h"
#include "ZADO/support/BytecodeLists.h"

#include <limits>

using namespace mlir;
using namespace V;

namespace {

enum AttributeCode : uint64_t {
  PointerCode = 0,
  MemoryHandleCode = 1,
  MemoryBlobCode = 2,
  MemorySpaceCode = 3,
  MemRefCode = 4,
  StoreToMemCode = 5,
  UninitMemCode = 6,
  MemoryModelCode = 7,
  SymbolArrayCode = 8,
  CoordinateCode = 9,
};

struct InterpreterBytecodeInterface : public BytecodeDialectInterface {
  explicit InterpreterBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;
  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override {
    return failure();
  }

private:
  Attribute readMemoryHandle(DialectBytecodeReader &reader) const;
  Attribute readMemoryBlob(DialectBytecodeReader &reader) const;
};

} // namespace

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

Attribute InterpreterBytecodeInterface::readMemoryHandle(
    DialectBytecodeReader &reader) const {
  MemoryHandle memory;
  if (failed(reader.readVarInt(memory.alignment)) ||
      failed(reader.readBlob(memory.bytes)) ||
      failed(reader.readBool(memory.isString)))
    return {};
  if (memory.alignment == 0) {
    reader.emitError() << "memory handle alignment must be at least 1";
    return {};
  }
  // The builder copies the bytes out of the bytecode buffer.
  return MemoryHandleAttr::get(getContext(), memory);
}

Attribute InterpreterBytecodeInterface::readMemoryBlob(
    DialectBytecodeReader &reader) const {
  MemoryHandleAttr memory;
  uint64_t kind;
  if (failed(readAttributeOf(reader, memory, "V::MemoryHandleAttr")) ||
      failed(reader.readVarInt(kind)))
    return {};
  if (kind > kMaxMemoryKind) {
    reader.emitError() << "invalid memory kind: " << kind;
    return {};
  }
  SmallVector<PointerRegion> pointers;
  if (failed(readBoundedList<PointerRegion>(reader, pointers, [&](PointerRegion &r) {
        return success(succeeded(reader.readSignedVarInt(r.offset)) &&
                       succeeded(reader.readSignedVarInt(r.blobIndex)) &&
                       succeeded(reader.readSignedVarInt(r.targetOffset)));
      })))
    return {};
  SmallVector<int64_t> symbolOffsets;
  if (failed(readBoundedList<int64_t>(reader, symbolOffsets, [&](int64_t &offset) {
        return reader.readSignedVarInt(offset);
      })))
    return {};
  uint64_t addressSpace;
  if (failed(reader.readVarInt(addressSpace)))
    return {};
  if (addressSpace > std::numeric_limits<uint32_t>::max()) {
    reader.emitError() << "address space out of range: " << addressSpace;
    return {};
  }
  return MemoryBlobAttr::get(getContext(), memory, MemoryKind(kind), pointers,
                             symbolOffsets, uint32_t(addressSpace));
}

Attribute
InterpreterBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  MLIRContext *context = getContext();
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case PointerCode: {
    int64_t addr;
    Type type;
    if (failed(reader.readSignedVarInt(addr)) || failed(reader.readType(type)))
      return {};
    return PointerAttr::get(context, addr, type);
  }
  case MemoryHandleCode:
    return readMemoryHandle(reader);
  case MemoryBlobCode:
    return readMemoryBlob(reader);
  case MemorySpaceCode: {
    SmallVector<MemoryBlobAttr> blobs;
    if (failed(readAttributeList(reader, blobs, "V::MemoryBlobAttr")))
      return {};
    return MemorySpaceAttr::get(context, blobs);
  }
  case MemRefCode: {
    MemoryModelAttr model;
    int64_t index, offset;
    Type type;
    if (failed(readAttributeOf(reader, model, "V::MemoryModelAttr")) ||
        failed(reader.readSignedVarInt(index)) ||
        failed(reader.readSignedVarInt(offset)) || failed(reader.readType(type)))
      return {};
    return MemRefAttr::get(context, model, index, offset, type);
  }
  case StoreToMemCode: {
    TypedAttr value;
    Type type;
    if (failed(readAttributeOf(reader, value, "mlir::TypedAttr")) ||
        failed(reader.readType(type)))
      return {};
    return StoreToMemAttr::get(context, value, type);
  }
  case UninitMemCode: {
    Type type;
    if (failed(reader.readType(type)))
      return {};
    return UninitMemAttr::get(context, type);
  }
  case MemoryModelCode: {
    MemorySpaceAttr memory;
    SymbolArrayAttr symbols;
    if (failed(readAttributeOf(reader, memory, "V::MemorySpaceAttr")) ||
        failed(readAttributeOf(reader, symbols, "V::SymbolArrayAttr")))
      return {};
    return MemoryModelAttr::get(context, memory, symbols);
  }
  case SymbolArrayCode: {
    SmallVector<TypedAttr> values;
    if (failed(readAttributeList(reader, values, "mlir::TypedAttr")))
      return {};
    return SymbolArrayAttr::get(context, values);
  }
  case CoordinateCode: {
    uint64_t offset, refSlot;
    Type type;
    if (failed(reader.readVarInt(offset)) || failed(reader.readVarInt(refSlot)) ||
        failed(reader.readType(type)))
      return {};
    return CoordinateAttr::get(context, offset, refSlot, type);
  }
  default:
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

Type InterpreterBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  // The dialect has no types; the word is the same as for attributes.
  reader.emitError() << "unknown attribute";
  return {};
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

LogicalResult
InterpreterBytecodeInterface::writeAttribute(Attribute attr,
                                             DialectBytecodeWriter &writer) const {
  return llvm::TypeSwitch<Attribute, LogicalResult>(attr)
      .Case([&](PointerAttr attr) {
        writer.writeVarInt(PointerCode);
        writer.writeSignedVarInt(attr.getAddr());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](MemoryHandleAttr attr) {
        const MemoryHandle &memory = attr.getMemory();
        writer.writeVarInt(MemoryHandleCode);
        writer.writeVarInt(memory.alignment);
        writer.writeOwnedBlob(memory.bytes);
        writer.writeOwnedBool(memory.isString);
        return success();
      })
      .Case([&](MemoryBlobAttr attr) {
        writer.writeVarInt(MemoryBlobCode);
        writer.writeAttribute(attr.getMemory());
        writer.writeVarInt(uint64_t(attr.getKind()));
        writer.writeVarInt(attr.getPointers().size());
        for (const PointerRegion &region : attr.getPointers()) {
          writer.writeSignedVarInt(region.offset);
          writer.writeSignedVarInt(region.blobIndex);
          writer.writeSignedVarInt(region.targetOffset);
        }
        writer.writeVarInt(attr.getSymbolOffsets().size());
        for (int64_t offset : attr.getSymbolOffsets())
          writer.writeSignedVarInt(offset);
        writer.writeVarInt(attr.getAddressSpace());
        return success();
      })
      .Case([&](MemorySpaceAttr attr) {
        writer.writeVarInt(MemorySpaceCode);
        writer.writeList(attr.getValue(),
                         [&](MemoryBlobAttr blob) { writer.writeAttribute(blob); });
        return success();
      })
      .Case([&](MemRefAttr attr) {
        writer.writeVarInt(MemRefCode);
        writer.writeAttribute(attr.getModel());
        writer.writeSignedVarInt(attr.getIndex());
        writer.writeSignedVarInt(attr.getOffset());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](StoreToMemAttr attr) {
        writer.writeVarInt(StoreToMemCode);
        writer.writeAttribute(attr.getValue());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](UninitMemAttr attr) {
        writer.writeVarInt(UninitMemCode);
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](MemoryModelAttr attr) {
        writer.writeVarInt(MemoryModelCode);
        writer.writeAttribute(attr.getMemory());
        writer.writeAttribute(attr.getSymbols());
        return success();
      })
      .Case([&](SymbolArrayAttr attr) {
        writer.writeVarInt(SymbolArrayCode);
        writer.writeList(attr.getValue(),
                         [&](TypedAttr value) { writer.writeAttribute(value); });
        return success();
      })
      .Case([&](CoordinateAttr attr) {
        writer.writeVarInt(CoordinateCode);
        writer.writeVarInt(attr.getOffset());
        writer.writeVarInt(attr.getRefSlot());
        writer.writeType(attr.getType());
        return success();
      })
      .Default([](Attribute) { return failure(); });
}

void V::registerInterpreterBytecodeInterface(InterpreterDialect *dialect) {
  dialect->addInterfaces<InterpreterBytecodeInterface>();
}
