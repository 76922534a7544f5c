//===- VBytecode.cpp - Bytecode encoding of the V dialect -----------------===//
//
// The records come from VBytecode.td; these are the field encodings and
// builders they use. Everything read is checked before it is used or
// allocated for.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace V;
using namespace mlir;

namespace {

//===----------------------------------------------------------------------===//
// Target descriptions
//===----------------------------------------------------------------------===//

LogicalResult readTriple(DialectBytecodeReader &reader, llvm::Triple &triple) {
  StringRef text;
  if (failed(reader.readString(text)))
    return failure();
  triple = llvm::Triple(text);
  return success();
}

// Owned strings must outlive the writer: the texts the attribute does not
// keep in its own storage are interned in the context.
void writeTriple(DialectBytecodeWriter &writer, TargetInfoAttr target) {
  writer.writeOwnedString(
      StringAttr::get(target.getContext(), target.getTriple().str()).getValue());
}

LogicalResult readDataLayout(DialectBytecodeReader &reader, DataLayout &layout) {
  StringRef text;
  if (failed(reader.readString(text)))
    return failure();
  ErrorOr<DataLayout> parsed = DataLayout::parse(text);
  if (parsed.isError())
    return reader.emitError() << parsed.getMessage();
  layout = std::move(*parsed);
  return success();
}

LogicalResult readRelocationModel(DialectBytecodeReader &reader,
                                  llvm::Reloc::Model &model) {
  StringRef name;
  if (failed(reader.readString(name)))
    return failure();
  ErrorOr<llvm::Reloc::Model> parsed = parseRelocationModel(name);
  if (parsed.isError())
    return failure();
  model = *parsed;
  return success();
}

void writeRelocationModel(DialectBytecodeWriter &writer,
                          TargetInfoAttr target) {
  writer.writeOwnedString(
      StringAttr::get(target.getContext(),
                      stringifyRelocationModel(target.getRelocationModel()))
          .getValue());
}

LogicalResult readIndexWidth(DialectBytecodeReader &reader,
                             std::optional<int64_t> &width) {
  FailureOr<llvm::APInt> present = reader.readAPIntWithKnownWidth(1);
  if (failed(present))
    return failure();
  width.reset();
  if (present->isOne()) {
    uint64_t value;
    if (failed(reader.readVarInt(value)))
      return failure();
    width = static_cast<int64_t>(value);
  }
  return success();
}

void writeIndexWidth(DialectBytecodeWriter &writer,
                     std::optional<int64_t> width) {
  writer.writeAPIntWithKnownWidth(llvm::APInt(1, width.has_value()));
  if (width)
    writer.writeVarInt(static_cast<uint64_t>(*width));
}

//===----------------------------------------------------------------------===//
// Array elements
//===----------------------------------------------------------------------===//

LogicalResult readElementsType(DialectBytecodeReader &reader, ShapedType &type) {
  Type read;
  if (failed(reader.readType(read)))
    return failure();
  type = llvm::dyn_cast<ShapedType>(read);
  if (!type) {
    // Written as the type's text, without the quotes of a type argument.
    std::string text;
    llvm::raw_string_ostream(text) << read;
    return reader.emitError() << "expected mlir::ShapedType, but got: " << text;
  }
  // Element reads index the bytes by the shape, so a shape that the bytes
  // do not fill would read past them.
  if (!type.hasStaticShape())
    return reader.emitError() << "shaped type must have static shape";
  return success();
}

Attribute buildArrayElements(DialectBytecodeReader &reader,
                             PrimitiveArrayAttr data, ShapedType type) {
  if (data.getElementType() != type.getElementType() ||
      static_cast<uint64_t>(type.getNumElements()) != data.getNumElements()) {
    reader.emitError() << "attribute type indicates " << type.getNumElements()
                       << " elements, but array has " << data.getNumElements();
    return {};
  }
  return ArrayElementsAttr::get(type.getContext(), data, type);
}

#include "ZADO/dialects/target/VBytecode.cpp.inc"

} // namespace

namespace V {
void registerBytecodeInterface(VDialect *dialect) {
  addGeneratedBytecodeInterface(
      dialect, {readAttribute, writeAttribute, readType, writeType});
}
} // namespace V
