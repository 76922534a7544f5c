//===- VBytecode.cpp - Bytecode encoding of the V dialect -----------------===//
//
// The codes and field orders below are a stored format (the compilation cache
// and precompiled packages hold them): never renumber them. Everything read
// is checked before it is used or allocated for.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/TypeSwitch.h"
#include "ZADO/support/BytecodeLists.h"

using namespace V;
using namespace mlir;

namespace {

enum AttributeCode : uint64_t {
  StringArrayCode = 0,
  TypeArrayCode = 1,
  PrimitiveArrayCode = 2,
  ArrayElementsCode = 3,
  AlignedBytesCode = 4,
  MultiLineStringCode = 5,
  TargetInfoCode = 6,
  SymbolRefArrayCode = 7,
};

enum TypeCode : uint64_t {
  ArrayTypeCode = 0,
  AlignedBytesTypeCode = 1,
};

struct VBytecodeInterface : public BytecodeDialectInterface {
  explicit VBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;
  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override;

private:
  Attribute readTargetInfo(DialectBytecodeReader &reader) const;
  void writeTargetInfo(TargetInfoAttr attr, DialectBytecodeWriter &writer) const;
};

} // namespace

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

Attribute VBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  MLIRContext *context = getContext();
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case StringArrayCode:
  case MultiLineStringCode: {
    SmallVector<StringAttr> strings;
    if (failed(readAttributeList(reader, strings, "mlir::StringAttr")))
      return {};
    if (code == StringArrayCode)
      return StringArrayAttr::get(context, strings);
    return MultiLineStringAttr::get(context, strings);
  }
  case SymbolRefArrayCode: {
    SmallVector<SymbolRefAttr> symbols;
    if (failed(readAttributeList(reader, symbols, "mlir::SymbolRefAttr")))
      return {};
    return SymbolRefArrayAttr::get(context, symbols);
  }
  case TypeArrayCode: {
    SmallVector<Type> types;
    if (failed(readBoundedList<Type>(
            reader, types, [&](Type &type) { return reader.readType(type); })))
      return {};
    return TypeArrayAttr::get(context, types);
  }
  case PrimitiveArrayCode: {
    ArrayRef<char> data;
    Type elementType;
    if (failed(reader.readBlob(data)) || failed(reader.readType(elementType)))
      return {};
    return PrimitiveArrayAttr::getChecked([&] { return reader.emitError(); }, data,
                                          elementType);
  }
  case ArrayElementsCode: {
    Attribute dataAttr;
    Type type;
    if (failed(reader.readAttribute(dataAttr)) || failed(reader.readType(type)))
      return {};
    auto data = llvm::dyn_cast<PrimitiveArrayAttr>(dataAttr);
    if (!data) {
      reader.emitError() << "expected V::PrimitiveArrayAttr, but got: " << dataAttr;
      return {};
    }
    auto shapedType = llvm::dyn_cast<ShapedType>(type);
    if (!shapedType) {
      std::string text;
      llvm::raw_string_ostream(text) << type;
      reader.emitError() << "expected mlir::ShapedType, but got: " << text;
      return {};
    }
    // Element reads index the bytes by the shape, so a shape that the bytes do
    // not fill would read past them.
    if (!shapedType.hasStaticShape()) {
      reader.emitError() << "shaped type must have static shape";
      return {};
    }
    if (data.getElementType() != shapedType.getElementType() ||
        static_cast<uint64_t>(shapedType.getNumElements()) != data.getNumElements()) {
      reader.emitError() << "attribute type indicates "
                         << shapedType.getNumElements()
                         << " elements, but array has " << data.getNumElements();
      return {};
    }
    return ArrayElementsAttr::get(context, data, shapedType);
  }
  case AlignedBytesCode: {
    ArrayRef<char> data;
    uint64_t align;
    if (failed(reader.readBlob(data)) || failed(reader.readVarInt(align)))
      return {};
    // The bytes are placed at this alignment in the context's allocator, so
    // it is bounded; other values pass unchecked as in the stored format.
    return AlignedBytesAttr::getChecked([&] { return reader.emitError(); },
                                        context, data, align);
  }
  case TargetInfoCode:
    return readTargetInfo(reader);
  default:
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

Attribute VBytecodeInterface::readTargetInfo(DialectBytecodeReader &reader) const {
  StringRef triple, arch, features, layoutText, relocationName, tuneCpu,
      acceleratorArch;
  int64_t simdWidth;
  llvm::APInt hasIndexWidth;
  std::optional<int64_t> indexWidth;
  if (failed(reader.readString(triple)) || failed(reader.readString(arch)) ||
      failed(reader.readString(features)) || failed(reader.readString(layoutText)))
    return {};
  auto layout = DataLayout::parse(layoutText);
  if (layout.isError()) {
    reader.emitError() << layout.getMessage();
    return {};
  }
  if (failed(reader.readString(relocationName)))
    return {};
  auto relocation = parseRelocationModel(relocationName);
  if (relocation.isError())
    return {};
  if (failed(reader.readSignedVarInt(simdWidth)))
    return {};
  FailureOr<llvm::APInt> flag = reader.readAPIntWithKnownWidth(1);
  if (failed(flag))
    return {};
  hasIndexWidth = *flag;
  if (hasIndexWidth.isOne()) {
    uint64_t width;
    if (failed(reader.readVarInt(width)))
      return {};
    indexWidth = static_cast<int64_t>(width);
  }
  if (failed(reader.readString(tuneCpu)) || failed(reader.readString(acceleratorArch)))
    return {};
  return TargetInfoAttr::get(getContext(), llvm::Triple(triple), arch, features,
                             std::move(*layout), *relocation, simdWidth, indexWidth,
                             tuneCpu, acceleratorArch);
}

Type VBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  V::BytecodeNestingGuard nesting(reader);
  if (!nesting)
    return {};
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case ArrayTypeCode: {
    int64_t size;
    Type elementType;
    if (failed(reader.readSignedVarInt(size)) || failed(reader.readType(elementType)))
      return {};
    return ArrayType::getChecked([&] { return reader.emitError(); }, size,
                                 elementType);
  }
  case AlignedBytesTypeCode: {
    uint64_t size, align;
    if (failed(reader.readVarInt(size)) || failed(reader.readVarInt(align)))
      return {};
    return AlignedBytesType::get(getContext(), size, align);
  }
  default:
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

LogicalResult VBytecodeInterface::writeAttribute(Attribute attr,
                                                 DialectBytecodeWriter &writer) const {
  return llvm::TypeSwitch<Attribute, LogicalResult>(attr)
      .Case([&](StringArrayAttr list) {
        writer.writeVarInt(StringArrayCode);
        writer.writeList(list.getValue(), [&](StringAttr e) { writer.writeAttribute(e); });
        return success();
      })
      .Case([&](TypeArrayAttr list) {
        writer.writeVarInt(TypeArrayCode);
        writer.writeList(list.getValue(), [&](Type e) { writer.writeType(e); });
        return success();
      })
      .Case([&](PrimitiveArrayAttr array) {
        writer.writeVarInt(PrimitiveArrayCode);
        writer.writeOwnedBlob(array.getData());
        writer.writeType(array.getElementType());
        return success();
      })
      .Case([&](ArrayElementsAttr elements) {
        writer.writeVarInt(ArrayElementsCode);
        writer.writeAttribute(elements.getData());
        writer.writeType(elements.getType());
        return success();
      })
      .Case([&](AlignedBytesAttr bytes) {
        writer.writeVarInt(AlignedBytesCode);
        writer.writeOwnedBlob(bytes.getData());
        writer.writeVarInt(bytes.getAlign());
        return success();
      })
      .Case([&](MultiLineStringAttr list) {
        writer.writeVarInt(MultiLineStringCode);
        writer.writeList(list.getValue(), [&](StringAttr e) { writer.writeAttribute(e); });
        return success();
      })
      .Case([&](TargetInfoAttr target) {
        writeTargetInfo(target, writer);
        return success();
      })
      .Case([&](SymbolRefArrayAttr list) {
        writer.writeVarInt(SymbolRefArrayCode);
        writer.writeList(list.getValue(),
                         [&](SymbolRefAttr e) { writer.writeAttribute(e); });
        return success();
      })
      .Default([](Attribute) { return failure(); });
}

void VBytecodeInterface::writeTargetInfo(TargetInfoAttr attr,
                                         DialectBytecodeWriter &writer) const {
  MLIRContext *context = getContext();
  writer.writeVarInt(TargetInfoCode);
  // Owned strings must outlive the writer: intern the texts that the
  // attribute does not keep in its own storage.
  writer.writeOwnedString(StringAttr::get(context, attr.getTriple().str()).getValue());
  writer.writeOwnedString(attr.getArch());
  writer.writeOwnedString(attr.getFeatures());
  writer.writeOwnedString(attr.getDataLayout().getLayoutString());
  writer.writeOwnedString(
      StringAttr::get(context, stringifyRelocationModel(attr.getRelocationModel()))
          .getValue());
  writer.writeSignedVarInt(attr.getSimdBitWidth());
  std::optional<int64_t> indexWidth = attr.getIndexBitWidth();
  writer.writeAPIntWithKnownWidth(llvm::APInt(1, indexWidth.has_value()));
  if (indexWidth)
    writer.writeVarInt(static_cast<uint64_t>(*indexWidth));
  writer.writeOwnedString(attr.getTuneCpu());
  writer.writeOwnedString(attr.getAcceleratorArch());
}

LogicalResult VBytecodeInterface::writeType(Type type,
                                            DialectBytecodeWriter &writer) const {
  if (auto array = llvm::dyn_cast<ArrayType>(type)) {
    writer.writeVarInt(ArrayTypeCode);
    writer.writeSignedVarInt(array.getSize());
    writer.writeType(array.getElementType());
    return success();
  }
  if (auto bytes = llvm::dyn_cast<AlignedBytesType>(type)) {
    writer.writeVarInt(AlignedBytesTypeCode);
    writer.writeVarInt(bytes.getSize());
    writer.writeVarInt(bytes.getAlign());
    return success();
  }
  return failure();
}

namespace V {
void registerBytecodeInterface(VDialect *dialect) {
  dialect->addInterfaces<VBytecodeInterface>();
}
} // namespace V
